// The texture residency and texture-group built-ins: a texture argument is
// a group name or a page (an index or a handle the runtime gave out);
// borrowed pages, which show another page's texture, are never touched.
// Sprites move the pages of their frames the same way.
#include <cstring>
#include <vector>

#include "code/Code_Args.h"
#include "debug/DebugOverlay.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Value.h"
#include "font/Font_Main.h"
#include "function/Function_Resource_Builtins.h"
#include "function/Function_Shared.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureGroup.h"
#include "graphics/TextureLoadManager.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "platform/Console.h"
#include "sprite/Sprite_Main.h"

namespace {

constexpr int32_t kRefTileSet = 0x100000D;

bool IsText(const RValue* v) { return Value_Kind(v) == VALUE_STRING; }

// The group a string names, with its index; null, with the console line in
// the built-in's words, for none.
TextureGroup* GroupNamed(const RValue* args, const char* missingLine, int32_t* index)
{
    const char* name = Arg_GetString(args, 0);
    TextureGroup* group = TextureGroup_FindByName(name, index);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (group == nullptr && missingLine != nullptr) g_OutputConsole.Output(missingLine, name);
#pragma GCC diagnostic pop
    return group;
}

// A page that is the argument's own (not lent another page's texture).
TexturePage* OwnPage(int32_t page)
{
    TexturePage* record = TexturePage_GetRecord(page);
    return record != nullptr && record->borrowed == 0 ? record : nullptr;
}

bool PageReady(int32_t page)
{
    const TexturePage* record = OwnPage(page);
    return record != nullptr && record->texture != nullptr && (record->texture->flags & TEXTURE_DEVICE_MADE) != 0;
}

void PrefetchPage(int32_t page)
{
    TexturePage* record = TexturePage_Get(page, false, true, false, true);
    if (record != nullptr && record->borrowed == 0 && record->texture != nullptr) GR_Texture_EnsureCreated(record->texture);
}

// Render targets keep their device textures, as a draw flush leaves them:
// a surface keeps its pixels. A texture with neither a pixel copy nor an
// image to rebuild from is one: its pixels live on the device alone.
bool KeptOnFlush(const GRTexture* texture)
{
    return (texture->flags & TEXTURE_KEEP_ON_FLUSH) != 0 || (texture->pixels == nullptr && texture->imageData == nullptr);
}

void FlushPage(int32_t page)
{
    const TexturePage* record = OwnPage(page);
    if (record == nullptr || record->texture == nullptr || KeptOnFlush(record->texture)) return;
    GR_Texture_Unbind(record->texture);
}

// The page of a texture value; -1 for a number that names no page.
int32_t PageOf(const RValue* args) { return Resource_IndexFromArg(args); }

// The four list built-ins: exactly one argument, the group's name; the
// pages as pointer values, the others as references.
enum class GroupList { Textures, Sprites, Fonts, TileSets };

void GroupListBuiltin(RValue& result, int32_t argc, RValue* args, GroupList which, const char* message)
{
    if (argc != 1) {
        Value_AssignReal(&result, -1);
        RaiseScriptError("%s", message);
        return;
    }
    int32_t index = -1;
    const TextureGroup* group = IsText(&args[0]) ? GroupNamed(args, nullptr, &index) : nullptr;
    const int32_t* items = nullptr;
    int32_t count = 0, refType = 0;
    if (group != nullptr) {
        switch (which) {
        case GroupList::Textures: items = group->pages, count = group->pageCount; break;
        case GroupList::Sprites: items = group->sprites, count = group->spriteCount, refType = REFTYPE_SPRITE; break;
        case GroupList::Fonts: items = group->fonts, count = group->fontCount, refType = REFTYPE_FONT; break;
        case GroupList::TileSets: items = group->tilesets, count = group->tilesetCount, refType = kRefTileSet; break;
        }
    }
    Array_NewResult(result);
    // From the last down, so the array is sized once.
    for (int32_t i = count - 1; i >= 0; --i) {
        RValue item;
        if (refType == 0) {
            item.kind = VALUE_PTR;
            item.ptr = reinterpret_cast<void*>(intptr_t(items[i]));
        } else {
            Value_AssignRef(&item, refType, items[i]);
        }
        Array_StoreElement(&result, &item, nullptr, i);
    }
}

// ---- sprites ----

enum class Residency { Prefetch, Flush };

// The page of a sprite's frame: its entry's page, else the page the frame
// names; -1 for none.
int32_t FramePage(const CSprite* sprite, int32_t frame)
{
    if (sprite->m_frameEntries != nullptr) {
        const TexturePageEntry* entry = frame < sprite->m_frameEntryCount ? sprite->m_frameEntries[frame] : nullptr;
        return entry != nullptr ? entry->page : -1;
    }
    return sprite->m_framePages != nullptr && frame < sprite->m_framePageCount ? sprite->m_framePages[frame] : -1;
}

// Every frame's page on or off the device; a fetch brings the group of the
// last page fetched up to date once.
void MoveFramePages(const CSprite* sprite, Residency what)
{
    int32_t group = -1;
    for (int32_t frame = 0; frame < sprite->m_numb; ++frame) {
        const int32_t page = FramePage(sprite, frame);
        if (what == Residency::Flush) {
            FlushPage(page);
            continue;
        }
        PrefetchPage(page);
        if (const TexturePage* record = TexturePage_GetRecord(page)) group = record->group;
    }
    if (what == Residency::Prefetch) TextureGroup_UpdateState(group);
}

// One sprite's pages moved; false, after the console line in the
// built-in's words, for a kind whose pages are not the frames'. Skeleton
// data is not read by this engine yet, so a skeleton sprite never has any.
bool MoveSpritePages(const CSprite* sprite, Residency what, const char* name)
{
    if (sprite->m_kind == SPRITE_KIND_SHAPE || sprite->m_kind == SPRITE_KIND_VECTOR) {
        g_OutputConsole.Output("%s: not supported for vector sprites (sprite id %d)\n", name, sprite->m_index);
        return false;
    }
    if (sprite->m_kind == SPRITE_KIND_SKELETON) {
        g_OutputConsole.Output("%s: spine sprite does not have skeleton (sprite id %d)\n", name, sprite->m_index);
        return false;
    }
    MoveFramePages(sprite, what);
    return true;
}

void SpriteResidency(RValue& result, const RValue* args, Residency what, const char* name)
{
    Value_AssignReal(&result, -1);
    if (what == Residency::Flush) VertexBuilder_Flush();
    const CSprite* sprite = SpriteArg(args, 0);
    if (sprite != nullptr && MoveSpritePages(sprite, what, name)) Value_AssignReal(&result, 0);
}

// The array forms stop at the first sprite they cannot handle.
void SpriteListResidency(RValue& result, const RValue* args, Residency what, const char* name)
{
    Value_AssignReal(&result, -1);
    if (Value_Kind(&args[0]) != VALUE_ARRAY) {
        g_OutputConsole.Output("%s: parameter should be array of sprite indices\n", name);
        return;
    }
    const RefArray* array = args[0].arr;
    if (array == nullptr || array->items == nullptr) {
        g_OutputConsole.Output("%s: array parameter invalid\n", name);
        return;
    }
    if (what == Residency::Flush) VertexBuilder_Flush();
    for (int32_t i = 0; i < array->length; ++i) {
        const CSprite* sprite = SpriteArg(array->items, i);
        if (sprite == nullptr || !MoveSpritePages(sprite, what, name)) return;
    }
    Value_AssignReal(&result, 0);
}

} // namespace

void F_TextureIsReady(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    bool ready = false;
    if (IsText(&args[0])) {
        int32_t index = -1;
        if (const TextureGroup* group = GroupNamed(args, "texture_is_ready(): Texture group %s not found\n", &index)) {
            ready = true;
            for (int32_t i = 0; i < group->pageCount; ++i) ready = ready && PageReady(group->pages[i]);
        }
    } else {
        ready = PageReady(PageOf(args));
    }
    Value_AssignReal(&result, ready ? 1 : 0);
}

void F_TexturePrefetch(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Value_AssignReal(&result, -1);
    int32_t index = -1;
    if (!IsText(&args[0])) {
        const int32_t page = PageOf(args);
        PrefetchPage(page);
        if (const TexturePage* record = TexturePage_GetRecord(page)) TextureGroup_UpdateState(record->group);
        return;
    }
    const TextureGroup* group = GroupNamed(args, "texture_prefetch(): Texture group %s not found\n", &index);
    if (group == nullptr) return;
    for (int32_t i = 0; i < group->pageCount; ++i) PrefetchPage(group->pages[i]);
    TextureGroup_UpdateState(index);
}

void F_TextureFlush(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Value_AssignReal(&result, -1);
    int32_t index = -1;
    if (!IsText(&args[0])) {
        const int32_t page = PageOf(args);
        g_TextureLoadManager.CancelPage(page, false);
        FlushPage(page);
        return;
    }
    const TextureGroup* group = GroupNamed(args, "texture_flush(): Texture group %s not found\n", &index);
    if (group == nullptr) return;
    g_TextureLoadManager.CancelGroup(index, true);
    for (int32_t i = 0; i < group->pageCount; ++i) FlushPage(group->pages[i]);
}

// The texture debug level (see g_TextureDebugMessages).
void F_TextureDebugMessages(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    g_TextureDebugMessages = Arg_GetInt32(args, 0);
    Value_AssignReal(&result, -1);
}

void F_TextureGroupExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t index = -1;
    Value_AssignBool(&result, IsText(&args[0]) && GroupNamed(args, nullptr, &index) != nullptr);
}

void F_TextureGroupGetNames(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    std::vector<ArrayPair> names;
    for (int32_t i = 0; i < TextureGroup_SlotCount(); ++i)
        if (const TextureGroup* group = TextureGroup_Get(i)) names.push_back({0, group->name});
    if (!names.empty()) Array_CreateFromPairs(&result, names.data(), int32_t(names.size()));
}

void F_TextureGroupGetTextures(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    GroupListBuiltin(result, argc, args, GroupList::Textures, "texturegroup_get_textures() - needs the name of the texture group");
}

void F_TextureGroupGetSprites(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    GroupListBuiltin(result, argc, args, GroupList::Sprites, "texturegroup_get_sprites() - needs the name of the texture group");
}

void F_TextureGroupGetFonts(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    GroupListBuiltin(result, argc, args, GroupList::Fonts, "texturegroup_get_fonts() - needs the name of the texture group");
}

void F_TextureGroupGetTileSets(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    GroupListBuiltin(result, argc, args, GroupList::TileSets, "texturegroup_get_tilesets() - needs the name of the texture group");
}

void F_TextureGroupGetStatus(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Value_AssignReal(&result, -1);
    if (!IsText(&args[0])) return;
    int32_t index = -1;
    if (GroupNamed(args, "texturegroup_load(): Texture group %s not found\n", &index) == nullptr) return;
    const int32_t status = TextureGroup_GetStatus(index);
    if (status == -1) g_OutputConsole.Output("texturegroup_load(): Texture group %s status can't be determined\n", Arg_GetString(args, 0));
    Value_AssignReal(&result, status);
}

void F_TextureGroupLoad(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_AssignReal(&result, -1);
    if (argc < 1 || !IsText(&args[0])) return;
    int32_t index = -1;
    if (GroupNamed(args, "texturegroup_load(): Texture group \"%s\" not found\n", &index) == nullptr) return;
    const bool prefetch = argc >= 2 ? Arg_GetBool(args, 1) : true;
    if (g_TextureLoadManager.LoadGroup(index, prefetch, g_TextureLoadManager.m_asynchronous)) Value_AssignReal(&result, 0);
}

void F_TextureGroupUnload(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Value_AssignReal(&result, -1);
    if (!IsText(&args[0])) return;
    int32_t index = -1;
    if (GroupNamed(args, "texturegroup_load(): Texture group %s not found\n", &index) == nullptr) return;
    if (g_TextureLoadManager.UnloadGroup(index)) Value_AssignReal(&result, 0);
}

// The settings a page drawn before it is loaded follows.
void F_TextureGroupSetMode(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_AssignReal(&result, -1);
    if (argc >= 1) g_TextureLoadManager.m_automatic = !Arg_GetBool(args, 0);
    if (argc >= 2) {
        g_TextureLoadManager.m_debug = Arg_GetBool(args, 1);
        if (g_TextureLoadManager.m_debug) g_DebugOverlay.openMask |= kOverlayShown | kOverlayTextureGroups;
        else g_DebugOverlay.openMask &= ~kOverlayTextureGroups;
    }
    if (argc >= 3) {
        const int32_t sprite = Arg_GetInt32(args, 2);
        g_TextureLoadManager.m_defaultSprite = Sprite_Exists(sprite) ? sprite : -1;
        if (!Sprite_Exists(sprite)) g_OutputConsole.Output("texturegroup_mode: Specified sprite %d does not exist, switching back to default\n", sprite);
    }
}

void F_SpritePrefetch(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SpriteResidency(result, args, Residency::Prefetch, "sprite_prefetch");
}

void F_SpriteFlush(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { SpriteResidency(result, args, Residency::Flush, "sprite_flush"); }

void F_SpritePrefetchMulti(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SpriteListResidency(result, args, Residency::Prefetch, "sprite_prefetch_multi");
}

void F_SpriteFlushMulti(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SpriteListResidency(result, args, Residency::Flush, "sprite_flush_multi");
}

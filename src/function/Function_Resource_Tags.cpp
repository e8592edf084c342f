// The tag built-ins of the resource group, over the tag manager. Assets are
// named by name, by asset reference, or by index with the type argument.
#include <vector>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_AssetNames.h"
#include "code/Code_Error.h"
#include "function/Function_Math_Array.h"
#include "function/Function_Resource.h"
#include "function/Function_Resource_Builtins.h"
#include "platform/Console.h"
#include "tags/TagManager.h"

namespace {

// Truth goes back to scripts as the reals 1 and 0, not as a boolean value.
void SetTruth(RValue& result, bool b) { Value_AssignReal(&result, b ? 1 : 0); }

// The texts of a tags argument; false (after its console line) for one
// that is neither a string nor an array holding elements.
bool TagTexts(const RValue* args, int32_t n, const char* name, std::vector<const char*>* texts)
{
    const RValue& v = args[n];
    if (Value_Kind(&v) == VALUE_STRING) {
        // The list holds pointers, not copies, so it must not be used after the argument's strings
        // are gone. Callers keep it only for the length of one built-in.
        texts->push_back(Value_GetStringText(&v));
        return true;
    }
    if (Value_Kind(&v) != VALUE_ARRAY || v.arr == nullptr) {
        g_DebugConsole.Output("%s: parameter %d should be string or array of strings\n", name, n + 1);
        return false;
    }
    // An empty array counts as a mistake, not as a list of no tags. The printed parameter number
    // is one-based, so args[1] is reported as parameter 2.
    if (v.arr->items == nullptr || v.arr->length == 0) {
        g_DebugConsole.Output("%s: array parameter %d invalid\n", name, n + 1);
        return false;
    }
    for (int32_t i = 0; i < v.arr->length; ++i) {
        // Elements that are not strings are skipped without a message. An array holding only
        // numbers therefore succeeds with an empty list.
        if (Value_Kind(&v.arr->items[i]) == VALUE_STRING) texts->push_back(Value_GetStringText(&v.arr->items[i]));
    }
    return true;
}

// Names one asset for the tag manager. An index alone is not enough, as the same number can stand
// for assets of different types.
struct AssetArg {
    int32_t index = -1;
    int32_t type = -1;
};

// Checks the count and resolves argument 0; false after an error. The type
// argument, when given, is the one at `typeAt`.
bool ResolveAsset(const char* name, int32_t argc, const RValue* args, int32_t required, int32_t typeAt, AssetArg* asset)
{
    // One optional argument is allowed beyond the required ones. For asset_add_tags, with required
    // and typeAt both 2, counts of 2 and 3 pass, and 3 means that args[2] holds the type.
    if (argc != required && argc != required + 1) {
        RaiseScriptError("%s() - wrong number of arguments", name);
        return false;
    }
    const bool typed = argc > typeAt;
    const uint32_t kind = Value_Kind(&args[0]);
    // A plain number says nothing about its type, so the type argument becomes compulsory. Names
    // and references carry their own type, and there it is only checked.
    if (kind != VALUE_STRING && kind != VALUE_REF) {
        if (!typed) {
            RaiseScriptError("%s() - asset type argument is required for numeric asset indexes", name);
            return false;
        }
        asset->index = Arg_GetInt32(args, 0);
        asset->type = Arg_GetInt32(args, typeAt);
        return true;
    }
    asset->index = kind == VALUE_STRING ? Asset_FindByName(Value_GetStringText(&args[0]), &asset->type) : Asset_TypeFromRef(&args[0], &asset->type);
    if (!typed) return true;
    const int32_t given = Arg_GetInt32(args, typeAt);
    // The types are compared only for an asset that was found. A failed lookup, with a negative
    // index, raises no error here and goes on to the tag manager as it is.
    if (asset->index >= 0 && asset->type != given) {
        const char* assetName = Asset_GetName(asset->index, asset->type);
        RaiseScriptError("%s() - asset '%s' is a %s, but optional asset type argument specified a %s", name, assetName != nullptr ? assetName : "",
                         Asset_TypeName(asset->type), Asset_TypeName(given));
        return false;
    }
    return true;
}

using TagChange = bool (*)(int32_t index, int32_t type, const char** texts, int32_t n);

// The built-ins that take an asset and tags: result false unless changed.
void WithTags(RValue& result, int32_t argc, const RValue* args, const char* name, const char* listName, TagChange change)
{
    SetTruth(result, false);
    AssetArg asset;
    std::vector<const char*> texts;
    // The order matters: ResolveAsset checks the argument count first, so args[1] is known to
    // exist when TagTexts reads it. Either failure leaves the result false.
    if (!ResolveAsset(name, argc, args, 2, 2, &asset) || !TagTexts(args, 1, listName, &texts)) return;
    SetTruth(result, change(asset.index, asset.type, texts.data(), int32_t(texts.size())));
}

// HasAll and HasAny give TagManager_HasTags the shape of a TagChange, so WithTags can run tests as
// well as changes. Only the last flag differs: true asks for all the tags, false for at least one.
bool HasAll(int32_t index, int32_t type, const char** texts, int32_t n) { return TagManager_HasTags(index, type, texts, n, true); }
bool HasAny(int32_t index, int32_t type, const char** texts, int32_t n) { return TagManager_HasTags(index, type, texts, n, false); }

// Stores a copy of the text at the given position; the caller counts the positions. The temporary
// element is released only after the array has stored it.
void AppendString(RValue& array, int32_t at, const char* text)
{
    RValue element;
    Value_InitStringCopy(&element, text);
    Array_StoreElement(&array, &element, nullptr, at);
    Value_Free(&element);
}

} // namespace

void F_AssetAddTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    WithTags(result, argc, args, "asset_add_tags", "asset_add_tags", TagManager_AddTags);
}

void F_AssetRemoveTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    WithTags(result, argc, args, "asset_remove_tags", "asset_remove_tags", TagManager_RemoveTags);
}

void F_AssetHasTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    WithTags(result, argc, args, "asset_has_tags", "asset_has_tag", HasAll);
}

void F_AssetHasAnyTag(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    WithTags(result, argc, args, "asset_has_any_tag", "asset_has_tag", HasAny);
}

void F_AssetClearTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetTruth(result, false);
    AssetArg asset;
    if (ResolveAsset("asset_clear_tags", argc, args, 1, 1, &asset)) SetTruth(result, TagManager_ClearTags(asset.index, asset.type));
}

void F_AssetGetTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    AssetArg asset;
    // The array is made only once the asset is resolved, so after an error the result is left
    // untouched.
    if (!ResolveAsset("asset_get_tags", argc, args, 1, 1, &asset)) return;
    Array_NewResult(result);
    const TagList* list = TagManager_GetAssetTags(asset.index, asset.type);
    // An asset without a tag list gives an empty array, not an error.
    for (int32_t i = 0; list != nullptr && i < list->count; ++i) AppendString(result, i, list->tags[i]);
}

void F_TagGetAssets(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 1) {
        RaiseScriptError("tag_get_assets() - wrong number of arguments");
        return;
    }
    // Created before the tags are read, so an unusable tags argument still returns an empty array
    // that scripts can loop over.
    Array_NewResult(result);
    std::vector<const char*> texts;
    if (!TagTexts(args, 0, "tag_get_assets", &texts)) return;
    std::vector<TaggedAsset> assets;
    TagManager_GetAssets(texts.data(), int32_t(texts.size()), -1, &assets);
    int32_t stored = 0;
    for (const TaggedAsset& asset : assets) {
        // Assets without a name are left out. The position moves only when a name is stored, so
        // the array has no gaps: if the second of three has no name, the others land at 0 and 1.
        if (const char* name = Asset_GetName(asset.index, asset.type)) AppendString(result, stored++, name);
    }
}

void F_TagGetAssetIds(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 2) {
        RaiseScriptError("tag_get_asset_ids() - wrong number of arguments");
        return;
    }
    const int32_t type = Arg_GetInt32(args, 1);
    Array_NewResult(result);
    std::vector<const char*> texts;
    if (!TagTexts(args, 0, "tag_get_asset_ids", &texts)) return;
    std::vector<TaggedAsset> assets;
    TagManager_GetAssets(texts.data(), int32_t(texts.size()), type, &assets);
    for (size_t i = 0; i < assets.size(); ++i) {
        // With every type asked for, each asset keeps its own type.
        RValue ref;
        // The local value gets a defined kind before Value_AssignRef writes over it.
        ref.kind = VALUE_UNDEFINED;
        // The asset's type is combined into the reference type, so a script can pass the element
        // straight back to the other tag built-ins without a type argument.
        Value_AssignRef(&ref, REFTYPE_ASSET | assets[i].type, assets[i].index);
        Array_StoreElement(&result, &ref, nullptr, int32_t(i));
    }
}

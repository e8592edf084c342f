// obj_smoke_text: a hint written as smoke, its text set by the instance's
// creation code, "[Space] Прыжок" otherwise.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_SmokeText.h"

namespace wendrake {

namespace {

// Turns a text into a cloud of small quads that a shader dissolves as the player comes near. Build
// draws the text to a surface, reads the pixels back and writes one quad for each pixel opaque
// enough into a vertex buffer; the surface and the pixel buffer are then freed. Ease moves the
// dissolve value by the player's distance, Submit draws the vertex buffer at the instance's
// position, and Free deletes it with its format. Build reads the instance's text, so that must be
// set first, as PreCreate does.
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kTriangleList = 4;
constexpr int32_t kWorldMatrix = 2;
constexpr int32_t kSeekStart = 0, kSeekRelative = 1;
constexpr int32_t kBufferFixed = 0, kBufferU8 = 1;
constexpr double kAlphaKept = 128;
constexpr double kGoneWithin = 40;
constexpr double kEase = 0.08;

// Rounds the exponent up: 300 has a log2 of about 8.23, so 2 to the 9th gives 512, while 256 stays
// 256. The size must be above 0, which Build checks first.
Value PowerOfTwoAtLeast(CInstance* self, CInstance* other, const Value& size)
{
    return Call(self, other, fn::power, {2, Call(self, other, fn::ceil, {Call(self, other, fn::log2, {size})})});
}

// Vertex must write its attributes in this order: position, colour, texture coordinate, float
// pair. A change to one side needs the same change to the other.
void MakeFormat(CInstance* self, CInstance* other)
{
    Call(self, other, fn::vertex_format_begin);
    Call(self, other, fn::vertex_format_add_position_3d);
    Call(self, other, fn::vertex_format_add_color);
    Call(self, other, fn::vertex_format_add_texcoord);
    Call(self, other, fn::vertex_format_add_custom, {2, 4}); // two floats used as a texture coordinate: the quad's random pair
    Set(self, var::v_format, Call(self, other, fn::vertex_format_end));
    Set(self, var::v_buffer, Call(self, other, fn::vertex_create_buffer));
}

Value RenderedText(CInstance* self, CInstance* other, const SmokeCloud& cloud, const Value& text, const Value& sw, const Value& sh)
{
    Value surface = Call(self, other, fn::surface_create, {sw, sh});
    if (!Call(self, other, fn::surface_exists, {surface}).Truth()) surface = Call(self, other, fn::surface_create, {sw, sh});
    Call(self, other, fn::surface_set_target, {surface});
    Call(self, other, fn::draw_clear_alpha, {0, 0});
    Call(self, other, fn::draw_set_font, {fnt::title});
    Call(self, other, fn::draw_set_halign, {0});
    Call(self, other, fn::draw_set_valign, {0});
    cloud.render(self, other, text);
    Call(self, other, fn::surface_reset_target);
    return surface;
}

struct Uvs {
    double left, top, right, bottom;
};

void Vertex(CInstance* self, CInstance* other, const Value& buffer, double x, double y, double u, double v, const Value& r1, const Value& r2)
{
    CallPlain(self, other, fn::vertex_position_3d, buffer, x, y, 0);
    CallPlain(self, other, fn::vertex_colour, buffer, kWhite, 1);
    CallPlain(self, other, fn::vertex_texcoord, buffer, u, v);
    CallPlain(self, other, fn::vertex_float2, buffer, r1, r2);
}

// Two triangles mapping the whole frame, r1 drawn before r2.
void Quad(CInstance* self, CInstance* other, const Value& buffer, double px, double py, double s, const Uvs& uv)
{
    // The pair is drawn once per quad, so its six vertices agree and the values do not vary across
    // it. Locals fix the order of the two draws; as arguments of one call they could be evaluated
    // in either order.
    const Value r1 = CallPlain(self, other, fn::random, 1);
    const Value r2 = CallPlain(self, other, fn::random, 1);
    Vertex(self, other, buffer, px, py, uv.left, uv.top, r1, r2);
    Vertex(self, other, buffer, px + s, py, uv.right, uv.top, r1, r2);
    Vertex(self, other, buffer, px, py + s, uv.left, uv.bottom, r1, r2);
    Vertex(self, other, buffer, px + s, py, uv.right, uv.top, r1, r2);
    Vertex(self, other, buffer, px + s, py + s, uv.right, uv.bottom, r1, r2);
    Vertex(self, other, buffer, px, py + s, uv.left, uv.bottom, r1, r2);
}

// The text's width and height, and the width of a surface row, which is longer when the text's
// width is not a power of two.
struct Extent {
    double tw, th, sw;
};

// The pixels in rows from the top, four bytes each with the alpha last.
void AddQuads(CInstance* self, CInstance* other, const SmokeCloud& cloud, const Value& pixels, const Extent& size)
{
    const Value buffer = Get(self, var::v_buffer);
    const Value uvs = Call(self, other, fn::sprite_get_uvs, {cloud.uvSprite, 0});
    const Uvs uv = {Element(uvs, 0).Real(), Element(uvs, 1).Real(), Element(uvs, 2).Real(), Element(uvs, 3).Real()};
    Call(self, other, fn::vertex_begin, {buffer, Get(self, var::v_format)});
    // Half the size is taken off so the text is centred on the instance: with quads of size 1, a
    // text 300 wide runs from -150 to 150.
    const double ox = size.tw / 2, oy = size.th / 2;
    for (double row = 0; Less(row, size.th); ++row) {
        for (double col = 0; Less(col, size.tw); ++col) {
            if (cloud.seekEachPixel) CallPlain(self, other, fn::buffer_seek, pixels, kSeekStart, (row * size.sw + col) * 4);
            double alpha = 0;
            // Four reads leave the last byte, the alpha, in the variable. They also move on to the
            // next pixel, which the mode without seeks relies on.
            for (int32_t byte = 0; byte < 4; ++byte) alpha = CallPlain(self, other, fn::buffer_read, pixels, kBufferU8).Real();
            if (Greater(alpha, kAlphaKept)) Quad(self, other, buffer, col - ox, row - oy, cloud.quadSize, uv);
        }
        // Skips the padding at the row's end: a text 300 wide in rows of 512 leaves 212 x 4 = 848
        // bytes. Without this the next row would start in the padding.
        if (!cloud.seekEachPixel && Greater(size.sw, size.tw)) Call(self, other, fn::buffer_seek, {pixels, kSeekRelative, (size.sw - size.tw) * 4});
    }
    Call(self, other, fn::vertex_end, {buffer});
    Call(self, other, fn::vertex_freeze, {buffer});
}

void DrawWhiteText(CInstance* self, CInstance* other, const Value& text)
{
    Call(self, other, fn::draw_text_color, {0, 0, text, kWhite, kWhite, kWhite, kWhite, 1});
}

const SmokeCloud kCloud = {DrawWhiteText, spr::pixel, 1, false};

} // namespace

void SmokeText_Build(CInstance* self, CInstance* other, const SmokeCloud& cloud)
{
    Set(self, var::dissolve_progress, 0);
    Set(self, var::target_progress, 0);
    Set(self, var::wobble_time, 0);
    // string_width and string_height measure in the current font, so it must be the one
    // RenderedText draws with.
    Call(self, other, fn::draw_set_font, {fnt::title});
    Set(self, var::u_time, Call(self, other, fn::shader_get_uniform, {shd::smoke_text, Value(StaticText{"u_time"})}));
    Set(self, var::u_dissolve_progress, Call(self, other, fn::shader_get_uniform, {shd::smoke_text, Value(StaticText{"u_dissolve_progress"})}));
    // Made before the size test, so that CleanUp finds a buffer and a format to delete even when
    // an empty text ends the build.
    MakeFormat(self, other);
    const Value text = Get(self, var::text);
    const Value tw = Call(self, other, fn::string_width, {text}), th = Call(self, other, fn::string_height, {text});
    if (Equal(tw.Real(), 0) || Equal(th.Real(), 0)) {
        Call(self, other, fn::show_debug_message, {Value(StaticText{"ОШИБКА: Текст пустой или шрифт не найден!"})});
        Call(self, other, fn::instance_destroy);
        // instance_destroy does not end the function, and a size of 0 has no logarithm to round.
        return;
    }
    const Value sw = PowerOfTwoAtLeast(self, other, tw), sh = PowerOfTwoAtLeast(self, other, th);
    const Value surface = RenderedText(self, other, cloud, text, sw, sh);
    const Value pixels = Call(self, other, fn::buffer_create, {sw.Real() * sh.Real() * 4, kBufferFixed, 1});
    Call(self, other, fn::buffer_get_surface, {pixels, surface, 0});
    Call(self, other, fn::buffer_seek, {pixels, kSeekStart, 0});
    AddQuads(self, other, cloud, pixels, {tw.Real(), th.Real(), sw.Real()});
    Call(self, other, fn::buffer_delete, {pixels});
    Call(self, other, fn::surface_free, {surface});
}

void SmokeText_Ease(CInstance* self, CInstance* other, double wholeFrom)
{
    Add(self, var::wobble_time, 1);
    double target = 0;
    if (Call(self, other, fn::instance_exists, {obj::player}).Truth()) {
        const Value d = Call(self, other, fn::point_distance, {Get(self, var::x), Get(self, var::y), GetOn(obj::player, var::x, self, other),
                                                               GetOn(obj::player, var::y, self, other)});
        // With wholeFrom at 100, a distance of 70 gives 1 - 30 / 60 = 0.5; 40 or less gives 1, and
        // 100 or more gives 0. wholeFrom must be above 40 for this to hold. With no player the
        // target stays 0.
        target = Call(self, other, fn::clamp, {1 - (d.Real() - kGoneWithin) / (wholeFrom - kGoneWithin), 0, 1}).Real();
    }
    Set(self, var::target_progress, target);
    // Covers 8% of the remaining gap each step: from 0 towards 1 it goes 0.08, 0.1536 and so on,
    // so a sudden change of target still shows gradually.
    Set(self, var::dissolve_progress, Call(self, other, fn::lerp, {Get(self, var::dissolve_progress), target, kEase}));
}

void SmokeText_Submit(CInstance* self, CInstance* other)
{
    const Value texture = Call(self, other, fn::sprite_get_texture, {spr::pixel, 0});
    Call(self, other, fn::shader_set, {shd::smoke_text});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_time), Get(self, var::wobble_time)});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_dissolve_progress), Get(self, var::dissolve_progress)});
    // The quads are stored around the origin, so the world matrix moves them to the instance. The
    // old matrix is put back afterwards, or later draws would be shifted too.
    const Value kept = Call(self, other, fn::matrix_get, {kWorldMatrix});
    Call(self, other, fn::matrix_set,
         {kWorldMatrix, Call(self, other, fn::matrix_build, {Get(self, var::x), Get(self, var::y), 0, 0, 0, 0, 1, 1, 1})});
    Call(self, other, fn::vertex_submit, {Get(self, var::v_buffer), kTriangleList, texture});
    Call(self, other, fn::matrix_set, {kWorldMatrix, kept});
    Call(self, other, fn::shader_reset);
}

void SmokeText_Free(CInstance* self, CInstance* other)
{
    const Value buffer = Get(self, var::v_buffer);
    // A v_buffer of -1 stands for no buffer and is skipped.
    if (!Equal(buffer.Real(), -1)) Call(self, other, fn::vertex_delete_buffer, {buffer});
    Call(self, other, fn::vertex_format_delete, {Get(self, var::v_format)});
}

void SmokeText_PreCreate(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_smoke_text_PreCreate_0", 1);
    Call(self, other, fn::event_inherited);
    Set(self, var::text, Value(StaticText{"[Space] Прыжок"}));
}

void SmokeText_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_smoke_text_Create_0", 1);
    SmokeText_Build(self, other, kCloud);
}

void SmokeText_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_smoke_text_Step_0", 1);
    SmokeText_Ease(self, other, 100);
}

void SmokeText_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_smoke_text_Draw_0", 1);
    SmokeText_Submit(self, other);
}

void SmokeText_CleanUp(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_smoke_text_CleanUp_0", 1);
    SmokeText_Free(self, other);
}

} // namespace wendrake

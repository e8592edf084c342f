// The blend-effect package (io_quarnel_qn_effect_blend_1_0_0): a layer
// effect that draws its layer into a surface of its own and composites it
// onto the target with a blend mode. The engine's effect host constructs
// `_effect_blend` and calls the methods as hooks; no game code calls them.
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

constexpr int32_t kNone = -1;
constexpr int32_t kDrawEvent = 8;
constexpr int32_t kNormalDraw = 0;
constexpr int32_t kAdditive = 1;

bool IsNone(const Value& id) { return Equal(id.Real(), kNone); }

// The layer hooks act only around a single layer in the normal draw event.
bool HooksAct(CInstance* self)
{
    return Equal(GetBuiltin(self, var::event_type).Real(), kDrawEvent) && Equal(GetBuiltin(self, var::event_number).Real(), kNormalDraw) &&
           Truth(self, var::qnAffectsSingleLayerOnly);
}

// A camera member destroyed and set back to none; nothing when it holds none.
void DestroyCamera(CInstance* self, CInstance* other, const NameSlotRecord& member)
{
    const Value camera = Get(self, member);
    if (IsNone(camera)) return;
    Call(self, other, fn::camera_destroy, {camera});
    Set(self, member, kNone);
}

} // namespace

RValue* EffectBlend_Global(CInstance*, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_GlobalScript_io_quarnel_qn_effect_blend_1_0_0__effect_blend_script", 1);
    ResultUndefined(result);
    SetGlobal(var::_effect_blend, Method(EffectBlend_Construct, nullptr));
    return &result;
}

RValue* EffectBlend_Construct(CInstance* self, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script__effect_blend", 1);
    ResultUndefined(result);
    ZBObjectBase* object = AsObject(self);
    Constructor_Enter(object, object->m_prototype);
    Set(self, var::g_Blend, kAdditive);
    Set(self, var::surf_blend, kNone);
    Set(self, var::surf_width, 1);
    Set(self, var::surf_height, 1);
    Set(self, var::clonedcam, kNone);
    Set(self, var::tempcam, kNone);
    frame.Line(8);
    Set(self, var::CloneCurrCam, Method(EffectBlend_CloneCurrCam, self));
    Set(self, var::cleanup, Method(EffectBlend_Cleanup, self));
    Set(self, var::room_end, Method(EffectBlend_RoomEnd, self));
    Set(self, var::layer_begin, Method(EffectBlend_LayerBegin, self));
    Set(self, var::layer_end, Method(EffectBlend_LayerEnd, self));
    return &result;
}

RValue* EffectBlend_CloneCurrCam(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_CloneCurrCam@_effect_blend@io_quarnel_qn_effect_blend_1_0_0__effect_blend_script", 1);
    ResultUndefined(result);
    if (IsNone(Get(self, var::clonedcam))) Set(self, var::clonedcam, Call(self, other, fn::camera_create));
    frame.Line(3);
    Call(self, other, fn::camera_copy_transforms, {Get(self, var::clonedcam), Call(self, other, fn::camera_get_active)});
    return &result;
}

RValue* EffectBlend_Cleanup(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_cleanup@_effect_blend@io_quarnel_qn_effect_blend_1_0_0__effect_blend_script", 1);
    ResultUndefined(result);
    if (Call(self, other, fn::surface_exists, {Get(self, var::surf_blend)}).Truth()) {
        Call(self, other, fn::surface_free, {Get(self, var::surf_blend)});
        Set(self, var::surf_blend, kNone);
    }
    frame.Line(5);
    DestroyCamera(self, other, var::tempcam);
    frame.Line(9);
    DestroyCamera(self, other, var::clonedcam);
    return &result;
}

RValue* EffectBlend_RoomEnd(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_room_end@_effect_blend@io_quarnel_qn_effect_blend_1_0_0__effect_blend_script", 1);
    ResultUndefined(result);
    CallMethod(self, other, Get(self, var::cleanup));
    return &result;
}

RValue* EffectBlend_LayerBegin(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_layer_begin@_effect_blend@io_quarnel_qn_effect_blend_1_0_0__effect_blend_script", 1);
    ResultUndefined(result);
    if (!HooksAct(self)) return &result;
    frame.Line(3);
    const Value target = Call(self, other, fn::surface_get_target);
    const Value width = Call(self, other, fn::surface_get_width, {target});
    const Value height = Call(self, other, fn::surface_get_height, {target});
    frame.Line(6);
    // The existence test comes first: a surface lost between frames is made again.
    if (Call(self, other, fn::surface_exists, {Get(self, var::surf_blend)}).Truth()) {
        if (!Equal(Real(self, var::surf_width), width.Real()) || !Equal(Real(self, var::surf_height), height.Real()))
            Call(self, other, fn::surface_resize, {Get(self, var::surf_blend), width, height});
    } else {
        Set(self, var::surf_blend, Call(self, other, fn::surface_create, {width, height}));
    }
    frame.Line(13);
    Set(self, var::surf_width, width);
    Set(self, var::surf_height, height);
    // The clone is taken before the target changes: it holds the camera
    // that renders the layer, which the surface target would reset.
    frame.Line(15);
    CallMethod(self, other, Get(self, var::CloneCurrCam));
    frame.Line(16);
    Call(self, other, fn::surface_set_target, {Get(self, var::surf_blend)});
    Call(self, other, fn::draw_clear_alpha, {0, 0});
    Call(self, other, fn::camera_apply, {Get(self, var::clonedcam)});
    return &result;
}

RValue* EffectBlend_LayerEnd(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_layer_end@_effect_blend@io_quarnel_qn_effect_blend_1_0_0__effect_blend_script", 1);
    ResultUndefined(result);
    if (!HooksAct(self)) return &result;
    frame.Line(3);
    Call(self, other, fn::surface_reset_target);
    frame.Line(4);
    if (IsNone(Get(self, var::tempcam)))
        Set(self, var::tempcam, Call(self, other, fn::camera_create_view, {0, 0, Get(self, var::surf_width), Get(self, var::surf_height)}));
    else
        Call(self, other, fn::camera_set_view_size, {Get(self, var::tempcam), Get(self, var::surf_width), Get(self, var::surf_height)});
    // A view of the target's own size at the origin lands the surface one-to-one.
    frame.Line(8);
    Call(self, other, fn::camera_apply, {Get(self, var::tempcam)});
    frame.Line(9);
    Call(self, other, fn::gpu_push_state);
    Call(self, other, fn::gpu_set_blendmode, {Get(self, var::g_Blend)});
    Call(self, other, fn::draw_surface, {Get(self, var::surf_blend), 0, 0});
    Call(self, other, fn::gpu_pop_state);
    // The layers after this one draw with the camera the layer had.
    frame.Line(13);
    Call(self, other, fn::camera_apply, {Get(self, var::clonedcam)});
    return &result;
}

} // namespace wendrake

#include "code/Code_Array.h"

#include "code/Code_Error.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"

namespace {

constexpr int32_t kPropertyStoreSlot = 0;
constexpr int32_t kPropertyGetterSlot = 1;

ZBObjectBase* Property_SlotObject(ZBObjectBase* property, int32_t slot)
{
    const RValue* cell = property->FindSlot(slot);
    return cell != nullptr ? static_cast<ZBObjectBase*>(cell->ptr) : nullptr;
}

BuiltinHandler Property_Getter(ZBObjectBase* property)
{
    const RValue* cell = property->FindSlot(kPropertyGetterSlot);
    return cell != nullptr ? reinterpret_cast<BuiltinHandler>(cell->ptr) : nullptr;
}

} // namespace

bool Array_GetElement(RValue* out, RValue* container, CInstance* self, int32_t index, bool, bool)
{
    Value_Load(out, container, self, index);
    return true;
}

void Value_Load(RValue* out, const RValue* source, CInstance* self, int32_t index)
{
    const bool isProperty = Value_Kind(source) == VALUE_OBJECT && source->obj != nullptr &&
                            source->obj->m_kind == OBJECT_KIND_PROPERTY;
    if (!isProperty) {
        Value_Assign(out, source);
        return;
    }
    ZBObjectBase* property = source->obj;
    BuiltinHandler getter = Property_Getter(property);
    if (getter == nullptr) {
        RaiseScriptError("Unable to get property");
        return;
    }
    ZBObjectBase* object = Property_SlotObject(property, kPropertyStoreSlot);
    if (object == nullptr) object = reinterpret_cast<ZBObjectBase*>(self);
    if (object == nullptr) {
        RaiseScriptError("Dynamically bound property called with NULL self");
        return;
    }
    if (object->m_kind == OBJECT_KIND_PROTOTYPE) return;
    RValue argument;
    argument.i64 = index;
    argument.flags = 0;
    argument.kind = VALUE_INT64;
    CInstance* instance = reinterpret_cast<CInstance*>(object);
    getter(*out, instance, instance, 1, &argument);
    const uint32_t kind = Value_Kind(out);
    if (kind == VALUE_ARRAY && out->arr != nullptr)
        GC_WriteBarrier(GC_TopRoot(), out->arr->holder);
    else if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && out->obj != nullptr)
        GC_WriteBarrier(GC_TopRoot(), out->obj);
}

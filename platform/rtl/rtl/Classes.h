#pragma once
// TObject with class metadata and published properties by name, and TComponent with ownership,
// unique names and free notification. Kept in the runtime so that data and UI layers share them.
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "rtl/Delegate.h"
#include "rtl/Exceptions.h"
#include "rtl/Variant.h"

class TObject;
class TComponent;
class TStrings;

// Every shared object has its own hidden __dso_handle; code compiled into a library names that
// library through it, which is how the registry learns whose code a property holds.
extern "C" void* __dso_handle __attribute__((visibility("hidden")));

class TClassMeta;

// A published method: a handler an event can be bound to by name. `bind` writes the delegate of
// type `type`, bound to the target object, into `out`.
struct TMethodInfo {
    std::string name;
    const std::type_info* type{nullptr};
    std::function<void(TObject* target, void* out)> bind;
};

// A name a property's values go by in form files (alTop, clBtnFace, akRight) and its value; for
// a set, the member's bit.
struct TIdent {
    const char* name;
    int value;
};

// A published field: the owner's member that points at its owned component of this name.
struct TFieldInfo {
    std::string name;
    TClassMeta& (*fieldClass)();
    std::function<void(TObject* owner, TComponent* value)> set;
};

// A published property: read and write as Variant, as object for object-valued properties, or as
// a handler for events (`eventType` names the delegate type; `setEvent` binds one to the target).
// `idents` name its values; `isSet` makes it a set of them.
struct TPropInfo {
    std::string name;
    bool isObject{false};
    std::function<Variant(TObject*)> get;
    std::function<void(TObject*, const Variant&)> set; // empty for read-only properties
    std::function<TObject*(TObject*)> getObject;
    std::function<void(TObject*, TObject*)> setObject;
    const std::type_info* eventType{nullptr};
    std::function<void(TObject*, TObject* target, const TMethodInfo&)> setEvent;
    std::span<const TIdent> idents;
    bool isSet{false};
};

// Makes a new component of a class for its owner.
using TCreateFn = TComponent* (*)(TComponent* owner);

// A class's Publish step: adds the class's own properties and methods to its metadata.
using TPublishFn = void (*)(TClassMeta&);

// Run-time class information: name, parent and the properties and methods the class publishes
// itself. A class declares them in its static `Publish(TClassMeta&)`; it runs on the first look-up
// of the class or a descendant, so that no registration depends on load or link order.
class TClassMeta {
public:
    TClassMeta(const char* name, const TClassMeta* parent) : m_name(name), m_parent(parent) {}
    // The process's one metadata object for the class of this name. Every shared library that
    // instantiates a class's inline StaticClass gets a local static, but they all refer to this
    // object, so class identity holds across libraries even when a plug-in hides its symbols.
    // `publish`, when given, is that library's Publish step of the class, run before the next
    // look-up and forgotten with the library.
    // `create`, when given, makes an instance (a component class with an owner constructor).
    static TClassMeta& Register(const char* name, const TClassMeta* parent, TPublishFn publish = nullptr,
                                void* library = nullptr, TCreateFn create = nullptr);
    // The registered class of this name, or null.
    static const TClassMeta* Find(const std::string& name);
    const std::string& Name() const { return m_name; }
    const TClassMeta* Parent() const { return m_parent; }
    bool InheritsFrom(const TClassMeta& other) const;
    // The property by name (letter case ignored), searched from this class up to the root.
    const TPropInfo* FindProperty(const std::string& name) const;
    // The published method by name (letter case ignored), searched from this class up to the root.
    const TMethodInfo* FindMethod(const std::string& name) const;
    // The published field by name (letter case ignored), searched from this class up to the root.
    const TFieldInfo* FindField(const std::string& name) const;
    // Whether the class makes instances; Create makes one for `owner` (EClassNotFound otherwise).
    bool CanCreate() const { return !m_creators.empty(); }
    TComponent* Create(TComponent* owner) const;
    // Inline so that the registering library names itself: a property holds that library's code,
    // and it leaves the registry when the library is unloaded (an earlier registration of the same
    // name shows again), so that a later load never meets accessors that point at unmapped code.
    void AddProperty(TPropInfo info) { AddPropertyFrom(std::move(info), &__dso_handle); }
    void AddPropertyFrom(TPropInfo info, void* library);
    void AddMethodFrom(TMethodInfo info, void* library);
    void AddFieldFrom(TFieldInfo info, void* library);

    // Registers a Variant-valued property from a getter and, unless it is read-only, a setter that
    // takes the value or a const reference to it; either may belong to a base of the class. A
    // value travels as the Variant of its kind: an enum as an integer, a set with Bits()/FromBits
    // as its bits.
    template <class CG, class T> void AddProp(const std::string& name, T (CG::*getter)() const);
    template <class CG, class T, class CS, class U>
    void AddProp(const std::string& name, T (CG::*getter)() const, void (CS::*setter)(U));
    // The same for a TDateTime property, which travels as a date (varDate), not as a number.
    template <class CG, class CS, class U>
    void AddDateProp(const std::string& name, double (CG::*getter)() const, void (CS::*setter)(U));
    // Registers an object-valued property (a data source, an action, a menu).
    template <class C, class T>
    void AddObjectProp(const std::string& name, T* (C::*getter)() const, void (C::*setter)(T*));
    // Registers a string-list property that the object holds: reading gives the list itself,
    // writing copies another list's strings into it through the setter (null empties it).
    template <class C, class L>
    void AddStringsProp(const std::string& name, L& (C::*getter)(), void (C::*setter)(const TStrings&));
    // Registers an event held as a public delegate member (OnClick), which a published method of
    // the same delegate type can be bound to by name.
    template <class C, class D> void AddEventProp(const std::string& name, D C::*member);
    // Registers a member function as a published method: a handler events can be bound to by name.
    template <class C, class R, class... A> void AddMethod(const std::string& name, R (C::*fn)(A...));
    // Registers a property whose values have names (an enum, a colour), or a set of named bits.
    template <class CG, class T, class CS, class U>
    void AddEnumProp(const std::string& name, T (CG::*getter)() const, void (CS::*setter)(U),
                     std::span<const TIdent> idents);
    template <class CG, class T, class CS, class U>
    void AddSetProp(const std::string& name, T (CG::*getter)() const, void (CS::*setter)(U),
                    std::span<const TIdent> idents);
    // Registers a published field: the member a form file's component of that name is put in. Its
    // class becomes known to the registry.
    template <class C, class T> void AddField(const std::string& name, T* C::*member);

private:
    static std::string LowerName(const std::string& name);
    // Runs the Publish steps registered since the last look-up; look-ups stay logically const.
    void Publish() const;
    std::string m_name;
    const TClassMeta* m_parent;
    template <class Info> struct TRegistered {
        Info info;
        void* library;
    };
    struct TPublisher {
        TPublishFn publish;
        void* library;
        bool ran;
    };
    // key: lower-case name; the last registration answers, earlier ones stand behind it.
    template <class Info> using TTable = std::map<std::string, std::vector<TRegistered<Info>>>;
    TTable<TPropInfo> m_props;
    TTable<TMethodInfo> m_methods;
    TTable<TFieldInfo> m_fields;
    // The entry by name in one of the tables, from this class up to the root.
    template <class Info> const Info* Lookup(TTable<Info> TClassMeta::*table, const std::string& name) const;
    mutable std::vector<TPublisher> m_publishers;
    struct TCreator {
        TCreateFn create;
        void* library;
    };
    // The last registration answers; each leaves with its library.
    std::vector<TCreator> m_creators;
    friend void ForgetPropertiesOf(void* library);
};

namespace rtl_detail {
template <class C> TComponent* CreateInstance(TComponent* owner) {
    return new C(owner);
}
// The maker of a concrete component class with an owner constructor, else null.
template <class C> constexpr TCreateFn CreatorOf() {
    if constexpr (std::is_base_of_v<TComponent, C> && !std::is_abstract_v<C> &&
                  std::is_constructible_v<C, TComponent*>)
        return &CreateInstance<C>;
    else
        return nullptr;
}
} // namespace rtl_detail

// Declares the class's metadata; put it in the class body of every class that publishes properties
// or whose ClassName matters. A class without it answers its nearest declared ancestor's. A class
// that publishes declares `static void Publish(TClassMeta& meta);` (protected) beside it.
#define ZN_CLASS(Cls, Parent)                                                                                \
public:                                                                                                      \
    static TClassMeta& StaticClass() {                                                                       \
        /* An inherited Publish is the parent's step, registered with the parent already. */                 \
        static TClassMeta& meta = TClassMeta::Register(                                                      \
            #Cls, &Parent::StaticClass(), Cls::Publish != Parent::Publish ? &Cls::Publish : nullptr,         \
            &__dso_handle, rtl_detail::CreatorOf<Cls>());                                                    \
        return meta;                                                                                         \
    }                                                                                                        \
    const TClassMeta& ClassType() const override {                                                           \
        return StaticClass();                                                                                \
    }                                                                                                        \
                                                                                                             \
private:

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    static TClassMeta& StaticClass();
    virtual const TClassMeta& ClassType() const { return StaticClass(); }
    const std::string& ClassName() const { return ClassType().Name(); }
    bool InheritsFrom(const TClassMeta& meta) const { return ClassType().InheritsFrom(meta); }

protected:
    // The root's Publish step publishes nothing; see ZN_CLASS.
    static void Publish(TClassMeta&) {}
};

// An object whose contents can be copied from another (string lists, fonts, columns).
class TPersistent : public TObject {
    ZN_CLASS(TPersistent, TObject)
public:
    // Copies the source's contents; a null source or one this class does not know goes to the
    // source's AssignTo, which throws EConvertError "Cannot assign a X to a Y".
    virtual void Assign(const TPersistent* source);

protected:
    virtual void AssignTo(TPersistent* dest) const;
};

// Published-property access by name, as the framework's type-information unit offers it.
bool IsPublishedProp(const TObject* obj, const std::string& name);
// Throws EPropertyError when the class does not publish it.
Variant GetPropValue(TObject* obj, const std::string& name);
void SetPropValue(TObject* obj, const std::string& name, const Variant& value);
TObject* GetObjectProp(TObject* obj, const std::string& name);
void SetObjectProp(TObject* obj, const std::string& name, TObject* value);

enum class TOperation { opInsert, opRemove };

enum TComponentStateFlag : uint32_t {
    csLoading = 1u << 0,
    csReading = 1u << 1,
    csWriting = 1u << 2,
    csDestroying = 1u << 3,
    csDesigning = 1u << 4,
};

class TComponent : public TPersistent {
    ZN_CLASS(TComponent, TPersistent)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* Owner() const { return m_owner; }
    const std::string& Name() const { return m_name; }
    // Throws EComponentError "A component named X already exists" when a sibling has that name
    // (letter case ignored); an empty name is always allowed.
    virtual void SetName(const std::string& name);
    int ComponentCount() const { return static_cast<int>(m_components.size()); }
    TComponent* Components(int index) const;
    int ComponentIndex() const;
    // An owned component by name (letter case ignored), or null.
    TComponent* FindComponent(const std::string& name) const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Frees every owned component, last first; each leaves the list before it is told to go, so that
    // re-entry is safe. ~TComponent calls it, but by then a derived class's Notification no longer
    // runs: a class that wants to see its children go calls Destroying() and DestroyComponents()
    // in its own destructor.
    void DestroyComponents();

    intptr_t Tag() const { return m_tag; }
    void SetTag(intptr_t tag) { m_tag = tag; }

    uint32_t ComponentState() const { return m_state; }
    bool IsDestroying() const { return (m_state & csDestroying) != 0; }
    bool IsLoading() const { return (m_state & csLoading) != 0; }
    void SetLoading(bool on);
    // Marks the component as being destroyed and tells whoever asked for free notification.
    // Derived destructors that tear down children call this first.
    void Destroying();

    // Asks to be told (Notification with opRemove) when `component` is freed; mutual.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

protected:
    // Called when an owned component is inserted or removed, and when a component this one asked
    // free notification of is being freed.
    virtual void Notification(TComponent* component, TOperation operation);

private:
    void SendRemoveNotifications();
    TComponent* m_owner{nullptr};
    std::string m_name;
    std::vector<TComponent*> m_components;
    std::vector<TComponent*> m_freeNotifies;
    intptr_t m_tag{0};
    uint32_t m_state{0};
    bool m_notified{false};
};

// ---- template definitions ----

namespace rtl_detail {

// A set of flags that converts to and from its bits.
template <class V>
concept BitsValue = requires(const V& s) {
    { s.Bits() } -> std::integral;
    V::FromBits(s.Bits());
};

// A property value as a Variant of the matching kind.
template <class T> Variant ToVariant(const T& value) {
    using V = std::decay_t<T>;
    if constexpr (BitsValue<V>)
        return Variant(static_cast<int>(value.Bits()));
    else if constexpr (std::is_same_v<V, bool>)
        return Variant(value);
    else if constexpr (std::is_enum_v<V>)
        return Variant(static_cast<int>(value));
    else if constexpr (std::is_integral_v<V> && std::is_signed_v<V> && sizeof(V) <= 4)
        return Variant(static_cast<int>(value));
    else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>)
        return Variant(static_cast<int64_t>(value));
    else if constexpr (std::is_integral_v<V> && sizeof(V) == 1)
        return Variant::FromTypedInt(value, varByte);
    else if constexpr (std::is_integral_v<V> && sizeof(V) == 2)
        return Variant::FromTypedInt(value, varWord);
    else if constexpr (std::is_integral_v<V> && sizeof(V) == 4)
        return Variant::FromTypedInt(value, varLongWord);
    else if constexpr (std::is_integral_v<V>)
        return Variant::FromTypedInt(static_cast<int64_t>(value), varUInt64);
    else if constexpr (std::is_floating_point_v<V>)
        return Variant(static_cast<double>(value));
    else
        return Variant(value);
}

// A Variant converted to a property's type, with the Variant's conversion errors.
template <class T> std::decay_t<T> FromVariant(const Variant& v) {
    using V = std::decay_t<T>;
    if constexpr (std::is_same_v<V, Variant>)
        return v;
    else if constexpr (BitsValue<V>)
        return V::FromBits(static_cast<decltype(std::declval<const V&>().Bits())>(v.ToInt64()));
    else if constexpr (std::is_same_v<V, bool>)
        return v.ToBool();
    else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
        return static_cast<V>(v.ToInt64());
    else if constexpr (std::is_floating_point_v<V>)
        return static_cast<V>(v.ToDouble());
    else if constexpr (std::is_same_v<V, Currency>)
        return v.ToCurrency();
    else if constexpr (std::is_same_v<V, Decimal>)
        return v.ToDecimal();
    else
        return V(v.ToString());
}

} // namespace rtl_detail

template <class CG, class T> void TClassMeta::AddProp(const std::string& name, T (CG::*getter)() const) {
    TPropInfo p;
    p.name = name;
    p.get = [getter](TObject* o) { return rtl_detail::ToVariant((static_cast<CG*>(o)->*getter)()); };
    AddProperty(std::move(p));
}

template <class CG, class T, class CS, class U>
void TClassMeta::AddProp(const std::string& name, T (CG::*getter)() const, void (CS::*setter)(U)) {
    static_assert(std::is_same_v<std::decay_t<T>, std::decay_t<U>>,
                  "the getter and setter disagree on the type");
    TPropInfo p;
    p.name = name;
    p.get = [getter](TObject* o) { return rtl_detail::ToVariant((static_cast<CG*>(o)->*getter)()); };
    p.set = [setter](TObject* o, const Variant& v) {
        (static_cast<CS*>(o)->*setter)(rtl_detail::FromVariant<U>(v));
    };
    AddProperty(std::move(p));
}

template <class CG, class CS, class U>
void TClassMeta::AddDateProp(const std::string& name, double (CG::*getter)() const, void (CS::*setter)(U)) {
    TPropInfo p;
    p.name = name;
    p.get = [getter](TObject* o) { return Variant::FromDate((static_cast<CG*>(o)->*getter)()); };
    p.set = [setter](TObject* o, const Variant& v) { (static_cast<CS*>(o)->*setter)(v.ToDate()); };
    AddProperty(std::move(p));
}

template <class C, class T>
void TClassMeta::AddObjectProp(const std::string& name, T* (C::*getter)() const, void (C::*setter)(T*)) {
    TPropInfo p;
    p.name = name;
    p.isObject = true;
    p.getObject = [getter](TObject* o) -> TObject* { return (static_cast<C*>(o)->*getter)(); };
    if (setter)
        p.setObject = [setter](TObject* o, TObject* v) {
            T* typed = v ? dynamic_cast<T*>(v) : nullptr;
            if (v && !typed) throw EPropertyError("Invalid property value");
            (static_cast<C*>(o)->*setter)(typed);
        };
    AddProperty(std::move(p));
}

template <class C, class D> void TClassMeta::AddEventProp(const std::string& name, D C::*member) {
    TPropInfo p;
    p.name = name;
    p.eventType = &typeid(D);
    p.setEvent = [member](TObject* o, TObject* target, const TMethodInfo& m) {
        if (!m.type || *m.type != typeid(D))
            throw EPropertyError("Method " + m.name + " does not match the event's type");
        D handler;
        m.bind(target, &handler);
        static_cast<C*>(o)->*member = handler;
    };
    AddProperty(std::move(p));
}

template <class C, class R, class... A>
void TClassMeta::AddMethod(const std::string& name, R (C::*fn)(A...)) {
    TMethodInfo m;
    m.name = name;
    m.type = &typeid(TDelegate<R(A...)>);
    m.bind = [fn](TObject* target, void* out) {
        *static_cast<TDelegate<R(A...)>*>(out) = TDelegate<R(A...)>(static_cast<C*>(target), fn);
    };
    AddMethodFrom(std::move(m), &__dso_handle);
}

template <class CG, class T, class CS, class U>
void TClassMeta::AddEnumProp(const std::string& name, T (CG::*getter)() const, void (CS::*setter)(U),
                             std::span<const TIdent> idents) {
    AddProp(name, getter, setter);
    TPropInfo& p = m_props[LowerName(name)].back().info;
    p.idents = idents;
}

template <class CG, class T, class CS, class U>
void TClassMeta::AddSetProp(const std::string& name, T (CG::*getter)() const, void (CS::*setter)(U),
                            std::span<const TIdent> idents) {
    AddEnumProp(name, getter, setter, idents);
    m_props[LowerName(name)].back().info.isSet = true;
}

template <class C, class T> void TClassMeta::AddField(const std::string& name, T* C::*member) {
    TFieldInfo f;
    f.name = name;
    f.fieldClass = &T::StaticClass;
    T::StaticClass();
    f.set = [member](TObject* owner, TComponent* value) {
        T* typed = value ? dynamic_cast<T*>(value) : nullptr;
        if (value && !typed) throw EPropertyError("Invalid field value");
        static_cast<C*>(owner)->*member = typed;
    };
    AddFieldFrom(std::move(f), &__dso_handle);
}

// Binds the event property `name` of `obj` to the published method `method` of `target`'s class.
// Throws EPropertyError when either is unknown or their types differ.
void SetMethodProp(TObject* obj, const std::string& name, TObject* target, const std::string& method);

// String lists belong with the classes, as in the framework; they need TPersistent above.
#include "rtl/StringList.h"

template <class, class T> struct TDependentType { using type = T; };

template <class C, class L>
void TClassMeta::AddStringsProp(const std::string& name, L& (C::*getter)(),
                                void (C::*setter)(const TStrings&)) {
    TPropInfo p;
    p.name = name;
    p.isObject = true;
    p.getObject = [getter](TObject* o) -> TObject* { return &(static_cast<C*>(o)->*getter)(); };
    p.setObject = [getter, setter](TObject* o, TObject* v) {
        // Named through the class so that the cast waits for instantiation: TStrings is still
        // incomplete here when StringList.h is what included this header.
        using TList = typename TDependentType<C, TStrings>::type;
        const auto* list = dynamic_cast<const TList*>(v);
        if (v && !list) throw EPropertyError("Invalid property value");
        C* owner = static_cast<C*>(o);
        if (list)
            (owner->*setter)(*list);
        else
            (owner->*getter)().Clear();
    };
    AddProperty(std::move(p));
}

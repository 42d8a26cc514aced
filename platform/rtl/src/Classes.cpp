// The class registry and published properties and methods by name, forgotten again when the
// library that registered them unloads; TPersistent's Assign, and TComponent's ownership, names
// and free notifications.
#include "rtl/Classes.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "rtl/SysUtils.h"

// Maps class names to metadata whose property, method and field tables fill lazily: registering
// stores a publish function, and the first member lookup that reaches the class runs it. Lookups
// climb from a class to its parents, and at each level the newest entry under the lower-cased name
// wins. Entries carry the handle of the library that added them, so an exit handler tied to that
// handle can take them out again. Components form a tree in which the owner deletes its children,
// and two-way lists tell linked components when one of them is destroyed.
extern "C" int __cxa_atexit(void (*func)(void*), void* arg, void* dso);

// ---- class metadata and properties ----

namespace {
// Never freed: metadata must outlive every static destructor that may still ask for it.
std::map<std::string, std::unique_ptr<TClassMeta>>& Registry() {
    static auto* registry = new std::map<std::string, std::unique_ptr<TClassMeta>>();
    return *registry;
}
// Libraries whose unloading already forgets their properties.
std::set<void*>& WatchedLibraries() {
    static auto* libraries = new std::set<void*>();
    return *libraries;
}
} // namespace

static void WatchLibrary(void* library);

// The first registration of a name creates its metadata and fixes the parent; later ones only add
// a creator or a publisher to the same object. The returned reference outlasts an unload, because
// ForgetPropertiesOf empties the tables but keeps the registry slot.
TClassMeta& TClassMeta::Register(const char* name, const TClassMeta* parent, TPublishFn publish,
                                 void* library, TCreateFn create) {
    auto& slot = Registry()[name];
    if (!slot) slot = std::make_unique<TClassMeta>(name, parent);
    if (create) {
        WatchLibrary(library);
        auto& list = slot->m_creators;
        // Taking out the library's old creator before appending puts the newest registration last,
        // where Create looks. If A and B have registered in turn, a second call from A leaves the
        // order B, A.
        std::erase_if(list, [&](const TCreator& c) { return c.library == library; });
        list.push_back({create, library});
    }
    if (publish) {
        WatchLibrary(library);
        auto& list = slot->m_publishers;
        const bool known = std::any_of(list.begin(), list.end(), [&](const TPublisher& p) {
            return p.publish == publish && p.library == library;
        });
        if (!known) list.push_back({publish, library, false});
    }
    return *slot;
}

const TClassMeta* TClassMeta::Find(const std::string& name) {
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second.get();
}

void TClassMeta::Publish() const {
    // A step may register further classes; it adds only to its own class's tables. Running one
    // again is harmless: a library's new entry replaces its own earlier one.
    for (size_t i = 0; i < m_publishers.size(); ++i) {
        // The flag is set before the call so that a publisher which looks up a member of its own
        // class does not start itself again. An index, unlike an iterator, stays usable if the
        // list grows during the call.
        if (m_publishers[i].ran) continue;
        m_publishers[i].ran = true;
        m_publishers[i].publish(const_cast<TClassMeta&>(*this));
    }
}

// Runs while the library's code is still mapped: the C++ runtime calls the exit handlers of a
// library's handle when dlclose unloads it (and at process exit for libraries that stay).
void ForgetPropertiesOf(void* library) {
    // A library loaded again, even at the same address, is watched afresh.
    WatchedLibraries().erase(library);
    // A name left without entries loses its key too, because Lookup calls back() on whatever stack
    // it finds. If libraries A and B both published a name, unloading B brings A's entry back into
    // view.
    auto forget = [library](auto& table) {
        for (auto it = table.begin(); it != table.end();) {
            auto& stack = it->second;
            std::erase_if(stack, [library](const auto& r) { return r.library == library; });
            it = stack.empty() ? table.erase(it) : std::next(it);
        }
    };
    for (auto& [name, meta] : Registry()) {
        forget(meta->m_props);
        forget(meta->m_methods);
        forget(meta->m_fields);
        std::erase_if(meta->m_creators,
                      [library](const TClassMeta::TCreator& c) { return c.library == library; });
        // These hold function pointers into the library, so one left behind would send a later
        // Publish into unmapped code.
        std::erase_if(meta->m_publishers,
                      [library](const TClassMeta::TPublisher& p) { return p.library == library; });
    }
}

// Passing the library both as argument and as handle ties the call to that library's own
// unloading. The set keeps it to one handler per load; a null library is not watched at all.
static void WatchLibrary(void* library) {
    if (library && WatchedLibraries().insert(library).second)
        __cxa_atexit(ForgetPropertiesOf, library, library);
}

bool TClassMeta::InheritsFrom(const TClassMeta& other) const {
    for (const TClassMeta* m = this; m; m = m->m_parent)
        if (m == &other) return true;
    return false;
}

// Publishes each level just before reading it, so a parent is filled only when the search gets
// that far, and a derived class's entry hides its parent's. The result points into the table: do
// not keep it across a registration or unload that touches the same name.
template <class Info>
const Info* TClassMeta::Lookup(TTable<Info> TClassMeta::*table, const std::string& name) const {
    const std::string key = LowerCase(name);
    for (const TClassMeta* m = this; m; m = m->m_parent) {
        m->Publish();
        auto it = (m->*table).find(key);
        if (it != (m->*table).end()) return &it->second.back().info;
    }
    return nullptr;
}

const TPropInfo* TClassMeta::FindProperty(const std::string& name) const {
    return Lookup(&TClassMeta::m_props, name);
}

const TMethodInfo* TClassMeta::FindMethod(const std::string& name) const {
    return Lookup(&TClassMeta::m_methods, name);
}

const TFieldInfo* TClassMeta::FindField(const std::string& name) const {
    return Lookup(&TClassMeta::m_fields, name);
}

// Uses this class's own creators only, taking the last registered. A parent's creator is not
// tried, and with no creator left after unloading the call throws.
TComponent* TClassMeta::Create(TComponent* owner) const {
    if (m_creators.empty()) throw EClassNotFound("Class " + m_name + " cannot be created");
    return m_creators.back().create(owner);
}

std::string TClassMeta::LowerName(const std::string& name) {
    return LowerCase(name);
}

namespace {
// A library that registers a name again replaces its own entry.
template <class Table, class Info> void AddTo(Table& table, Info info, void* library) {
    WatchLibrary(library);
    auto& stack = table[LowerCase(info.name)];
    std::erase_if(stack, [library](const auto& r) { return r.library == library; });
    stack.push_back({std::move(info), library});
}
} // namespace

void TClassMeta::AddPropertyFrom(TPropInfo info, void* library) {
    AddTo(m_props, std::move(info), library);
}

void TClassMeta::AddMethodFrom(TMethodInfo info, void* library) {
    AddTo(m_methods, std::move(info), library);
}

void TClassMeta::AddFieldFrom(TFieldInfo info, void* library) {
    AddTo(m_fields, std::move(info), library);
}

TClassMeta& TObject::StaticClass() {
    static TClassMeta meta("TObject", nullptr);
    return meta;
}

// ---- TPersistent ----

void TPersistent::Assign(const TPersistent* source) {
    if (!source) throw EConvertError("Cannot assign a nil to a " + ClassName());
    // Hands the work to the source, which may write itself into this object. A source without its
    // own AssignTo ends in the exception below.
    source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) const {
    throw EConvertError("Cannot assign a " + ClassName() + " to a " + dest->ClassName());
}

namespace {
const TPropInfo& RequireProp(const TObject* obj, const std::string& name) {
    if (!obj) throw EPropertyError("Property " + name + " does not exist");
    const TPropInfo* p = obj->ClassType().FindProperty(name);
    if (!p) throw EPropertyError("Property " + name + " does not exist");
    return *p;
}
} // namespace

bool IsPublishedProp(const TObject* obj, const std::string& name) {
    return obj && obj->ClassType().FindProperty(name) != nullptr;
}

Variant GetPropValue(TObject* obj, const std::string& name) {
    const TPropInfo& p = RequireProp(obj, name);
    if (p.isObject) throw EPropertyError("Property " + name + " is an object property");
    return p.get(obj);
}

void SetPropValue(TObject* obj, const std::string& name, const Variant& value) {
    const TPropInfo& p = RequireProp(obj, name);
    if (p.isObject || !p.set) throw EPropertyError("Property " + name + " is read-only");
    p.set(obj, value);
}

TObject* GetObjectProp(TObject* obj, const std::string& name) {
    const TPropInfo& p = RequireProp(obj, name);
    if (!p.isObject) throw EPropertyError("Property " + name + " is not an object property");
    return p.getObject(obj);
}

void SetObjectProp(TObject* obj, const std::string& name, TObject* value) {
    const TPropInfo& p = RequireProp(obj, name);
    if (!p.isObject || !p.setObject) throw EPropertyError("Property " + name + " is read-only");
    p.setObject(obj, value);
}

// Checks the property first, then looks the method up by name in the target's class. A null target
// counts as a missing method and throws, so this cannot be used to clear an event.
void SetMethodProp(TObject* obj, const std::string& name, TObject* target, const std::string& method) {
    const TPropInfo& p = RequireProp(obj, name);
    if (!p.setEvent) throw EPropertyError("Property " + name + " is not an event");
    const TMethodInfo* m = target ? target->ClassType().FindMethod(method) : nullptr;
    if (!m) throw EPropertyError("Method " + method + " does not exist");
    p.setEvent(obj, target, *m);
}

// ---- TComponent ----

void TComponent::Publish(TClassMeta& meta) {
    meta.AddProp("Name", &TComponent::Name, &TComponent::SetName);
    meta.AddProp("Tag", &TComponent::Tag, &TComponent::SetTag);
}

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
}

// Notices go out while the children still exist, then the children are deleted, and last the owner
// forgets this component. One deleted through DestroyComponents has no owner left by now and skips
// the last step.
TComponent::~TComponent() {
    Destroying();
    DestroyComponents();
    if (m_owner) m_owner->RemoveComponent(this);
}

void TComponent::Destroying() {
    if (m_notified) return;
    // Set before anything is sent, so that a receiver calling back into Destroying, or the
    // destructor later, does not repeat the notices.
    m_notified = true;
    m_state |= csDestroying;
    SendRemoveNotifications();
}

void TComponent::SendRemoveNotifications() {
    // The owner learns of the removal too, so that it can drop references it holds.
    if (m_owner) m_owner->Notification(this, TOperation::opRemove);
    // The link is cut on both sides before the call, since the receiver may change these lists and
    // must not keep a pointer to a dead component. The owner was told above and is skipped.
    while (!m_freeNotifies.empty()) {
        TComponent* other = m_freeNotifies.back();
        m_freeNotifies.pop_back();
        auto& back = other->m_freeNotifies;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
        if (other != m_owner) other->Notification(this, TOperation::opRemove);
    }
}

void TComponent::SetName(const std::string& name) {
    if (name == m_name) return;
    if (!name.empty() && m_owner) {
        // FindComponent ignores case, so renaming Edit1 to edit1 finds the component itself;
        // comparing with this lets that through.
        TComponent* clash = m_owner->FindComponent(name);
        if (clash && clash != this) throw EComponentError("A component named " + name + " already exists");
    }
    m_name = name;
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return m_components[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
    if (!m_owner) return -1;
    auto& list = m_owner->m_components;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : m_components)
        if (SameText(c->m_name, name)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    if (!component || component->m_owner == this) return;
    // Tested before the component leaves its old owner, so that the exception changes neither
    // owner.
    if (!component->m_name.empty() && FindComponent(component->m_name))
        throw EComponentError("A component named " + component->m_name + " already exists");
    if (component->m_owner) component->m_owner->RemoveComponent(component);
    m_components.push_back(component);
    component->m_owner = this;
    Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (!component || component->m_owner != this) return;
    m_components.erase(std::remove(m_components.begin(), m_components.end(), component), m_components.end());
    component->m_owner = nullptr;
    // A component being destroyed told its owner already (Destroying); tell it only once.
    if (!IsDestroying() && !component->m_notified) Notification(component, TOperation::opRemove);
}

void TComponent::DestroyComponents() {
    // Deletes the last child first and reads the list anew each round, because destroying one
    // child may remove others.
    while (!m_components.empty()) {
        TComponent* c = m_components.back();
        m_components.pop_back();
        // The child tells this owner of its removal while both are still whole.
        c->Destroying();
        c->m_owner = nullptr;
        delete c;
    }
}

void TComponent::SetLoading(bool on) {
    if (on)
        m_state |= csLoading;
    else
        m_state &= ~static_cast<uint32_t>(csLoading);
}

// Links both ways, so whichever is destroyed first notifies the other and takes itself off its
// list. A one-sided link could leave a dead pointer in the survivor. Repeated calls add nothing.
void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this) return;
    if (std::find(m_freeNotifies.begin(), m_freeNotifies.end(), component) == m_freeNotifies.end())
        m_freeNotifies.push_back(component);
    auto& back = component->m_freeNotifies;
    if (std::find(back.begin(), back.end(), this) == back.end()) back.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!component) return;
    m_freeNotifies.erase(std::remove(m_freeNotifies.begin(), m_freeNotifies.end(), component),
                         m_freeNotifies.end());
    auto& back = component->m_freeNotifies;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

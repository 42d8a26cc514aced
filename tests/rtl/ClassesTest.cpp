// Components (ownership, names, free notification), published properties and methods by name,
// delegates' equality, and Assign refusing unknown kinds.
#include <gtest/gtest.h>

#include <functional>

#include "rtl/Classes.h"

namespace {

// Records what it is told and can hold a reference to another component, cleared on its free
// notification as a data source forgets its data set.
// A set of two flags that travels as its bits.
class TProbeFlags {
public:
    constexpr uint8_t Bits() const { return m_bits; }
    // Only the two low bits survive, so Bits() stays within 0 to 3: 7 becomes 3 and 4 becomes 0.
    static constexpr TProbeFlags FromBits(uint8_t bits) {
        TProbeFlags f;
        f.m_bits = bits & 3;
        return f;
    }

private:
    uint8_t m_bits{0};
};

// The component most tests here work with: it owns children, links to another component, publishes
// its members by name and writes what happens to it into a log. Several probes can share one log,
// which then shows the order of events across a whole ownership tree.
class TProbe : public TComponent {
    ZN_CLASS(TProbe, TComponent)
public:
    // The log is borrowed, not owned, and may be null. It must outlive the probe, because the
    // destructor still writes to it.
    explicit TProbe(TComponent* owner, std::vector<std::string>* log = nullptr)
        : TComponent(owner), m_log(log) {}
    // Tears its children down itself, so that its own Notification still sees them go.
    ~TProbe() override {
        Destroying();
        // Once this destructor has ended, virtual calls reach TComponent::Notification instead of
        // the override below, and removals such as "a -inner" would no longer be logged or checked
        // against m_link.
        DestroyComponents();
        // Written after the children are gone, so a probe's own "~" line follows the lines of all
        // it owned: "a -inner", "~inner", "~a".
        if (m_log) m_log->push_back("~" + Name());
    }

    TProbe* Link() const { return m_link; }
    // Leaves the old target's notification list before joining the new one's, so at most the
    // current target knows this probe through its link. Null just ends the link. The registration
    // is what lets Notification clear m_link when a target with another owner dies.
    void SetLink(TProbe* link) {
        if (m_link) m_link->RemoveFreeNotification(this);
        m_link = link;
        if (link) link->FreeNotification(this);
    }
    int Width() const { return m_width; }
    void SetWidth(int w) { m_width = w; }
    const std::string& Title() const { return m_title; }
    void SetTitle(const std::string& t) { m_title = t; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    uint32_t Colour() const { return m_colour; }
    // Constant and without a setter, for a published property that can be read but not written.
    int Count() const { return 3; }
    double Start() const { return m_start; }
    void SetStart(double d) { m_start = d; }
    TProbeFlags Flags() const { return m_flags; }
    void SetFlags(TProbeFlags f) { m_flags = f; }
    TStringList& Items() { return m_items; }
    const TStringList& Items() const { return m_items; }
    // Copies the strings into the probe's own list, so the caller keeps its list and may change or
    // free it afterwards.
    void SetItems(const TStrings& items) { m_items.Assign(items); }

    // Handler and OtherHandler share a signature and do nothing; they give the delegate test two
    // distinct methods on one object. Neither is published, so they can't be bound by name.
    void Handler(TObject*) {}
    void OtherHandler(TObject*) {}
    // Keeps the sender, which shows both that the event arrived and what it was called with.
    void Pinged(TObject* sender) { pingedBy = sender; }
    // The extra int makes this signature differ from TNotifyEvent, so binding it to OnPing must be
    // refused even though the name is published.
    void Resized(TObject*, int) {}
    TNotifyEvent OnPing;
    TObject* pingedBy{nullptr};

    // Registers the names through which the property and method tests reach this class. A member
    // left out here can't be found by name, whatever its C++ access.
    static void Publish(TClassMeta& meta) {
        meta.AddProp("Width", &TProbe::Width, &TProbe::SetWidth);
        meta.AddProp("Title", &TProbe::Title, &TProbe::SetTitle);
        meta.AddProp("ReadOnly", &TProbe::ReadOnly, &TProbe::SetReadOnly);
        // Colour and Count are given a getter alone, which makes them read-only; setting Count by
        // name throws EPropertyError.
        meta.AddProp<TProbe, uint32_t>("Colour", &TProbe::Colour);
        meta.AddProp<TProbe, int>("Count", &TProbe::Count);
        meta.AddObjectProp("Link", &TProbe::Link, &TProbe::SetLink);
        // Start is a plain double in C++. Registering it as a date is what makes its value arrive
        // as varDate rather than as a number.
        meta.AddDateProp("Start", &TProbe::Start, &TProbe::SetStart);
        meta.AddProp("Flags", &TProbe::Flags, &TProbe::SetFlags);
        meta.AddStringsProp("Items", &TProbe::Items, &TProbe::SetItems);
        meta.AddEventProp("OnPing", &TProbe::OnPing);
        meta.AddMethod("Pinged", &TProbe::Pinged);
        meta.AddMethod("Resized", &TProbe::Resized);
    }

protected:
    // Sees components come and go, both owned ones and those watched through SetLink. The base
    // class handles the event first, then it is logged as "owner +child" or "owner -child".
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (m_log)
            m_log->push_back(Name() + (operation == TOperation::opInsert ? " +" : " -") + component->Name());
        // Without this the link would point at freed memory once its target is deleted. The
        // comparison keeps the link when some other component, such as an owned child, is the one
        // leaving.
        if (operation == TOperation::opRemove && component == m_link) m_link = nullptr;
    }

private:
    std::vector<std::string>* m_log;
    TProbe* m_link{nullptr};
    int m_width{0};
    std::string m_title;
    bool m_readOnly{false};
    // The top bit is set, so the value fits uint32_t but would turn negative in a signed 32-bit
    // integer; the property test checks that it comes through as 0x80000005.
    uint32_t m_colour{0x80000005u};
    double m_start{0};
    TProbeFlags m_flags;
    TStringList m_items;
};

// Builds form owning a and b, with inner owned by a, and reads the order of destruction from the
// shared log. The last child created goes first, and a's own child goes between "form -a" and
// "~a".
TEST(Component, OwnerFreesWhatItOwnsLastFirst) {
    std::vector<std::string> log;
    auto* form = new TProbe(nullptr, &log);
    form->SetName("form");
    auto* a = new TProbe(form, &log);
    a->SetName("a");
    auto* b = new TProbe(form, &log);
    b->SetName("b");
    auto* inner = new TProbe(a, &log);
    inner->SetName("inner");
    // inner belongs to a, so form counts two components and not three.
    EXPECT_EQ(form->ComponentCount(), 2);
    EXPECT_EQ(form->Components(1), b);
    EXPECT_EQ(b->ComponentIndex(), 1);
    EXPECT_EQ(form->FindComponent("B"), b);           // names ignore letter case
    EXPECT_EQ(form->FindComponent("inner"), nullptr); // only directly owned components
    EXPECT_THROW(form->Components(2), EListError);
    // Building the tree logs insertions too; dropping them leaves only the lines of the
    // destruction.
    log.clear();
    delete form;
    EXPECT_EQ(log,
              (std::vector<std::string>{"form -b", "~b", "form -a", "a -inner", "~inner", "~a", "~form"}));
}

TEST(Component, DeletingAChildTellsItsOwnerOnce) {
    // Declared before form, so it is destroyed after it: form's destructor still appends to the
    // log when the test ends.
    std::vector<std::string> log;
    TProbe form(nullptr, &log);
    form.SetName("form");
    auto* a = new TProbe(&form, &log);
    a->SetName("a");
    log.clear();
    delete a;
    // One removal line, although the child is deleted directly and not by its owner. It comes
    // before "~a", so the owner is told while the child can still give its name.
    EXPECT_EQ(log, (std::vector<std::string>{"form -a", "~a"}));
    EXPECT_EQ(form.ComponentCount(), 0);
}

// Names must differ among the components of one owner, ignoring letter case, while different
// owners may each have a "btnAdd". The rule holds both for renaming and for moving a component to
// another owner.
TEST(Component, NamesAreUniqueAmongSiblings) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName("btnAdd");
    try {
        b->SetName("BTNADD");
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "A component named BTNADD already exists");
    }
    // The refused name wasn't stored; b keeps the empty name it had.
    EXPECT_EQ(b->Name(), "");
    b->SetName(""); // empty names never clash
    auto* c = new TComponent(&owner);
    EXPECT_EQ(c->Name(), "");
    a->SetName("btnAdd"); // renaming to itself is fine
    TComponent other(nullptr);
    auto* d = new TComponent(&other);
    d->SetName("btnAdd");
    EXPECT_THROW(owner.InsertComponent(d), EComponentError);
    EXPECT_EQ(d->Owner(), &other); // a refused move leaves it where it was
    // Frees the name within owner, so the same move that was just refused now succeeds.
    a->SetName("btnDel");
    owner.InsertComponent(d); // moves it from its old owner
    EXPECT_EQ(d->Owner(), &owner);
    EXPECT_EQ(other.ComponentCount(), 0);
}

TEST(Component, FreeNotificationClearsReferences) {
    TComponent form(nullptr);
    auto* source = new TProbe(&form);
    // With no owner in common, the registration made by SetLink is the only way source can learn
    // that data is gone.
    TProbe* data = new TProbe(nullptr); // not owned by the same form
    source->SetLink(data);
    delete data;
    EXPECT_EQ(source->Link(), nullptr);

    // Mutual: the watcher going first leaves nothing dangling in the watched one.
    auto* watched = new TProbe(&form);
    {
        TProbe watcher(nullptr);
        watcher.SetLink(watched);
    }
    delete watched; // would touch the freed watcher if it were still listed
    SUCCEED();

    // Switching the link stops notifications about the old target.
    auto* first = new TProbe(&form);
    auto* second = new TProbe(&form);
    source->SetLink(first);
    source->SetLink(second);
    delete first;
    EXPECT_EQ(source->Link(), second);
}

// The link leads to a component inside another tree. Deleting the frame frees the grid it owns,
// and the notification must reach survivor, which is outside that tree.
TEST(Component, OwnerDestructionClearsLinksIntoIt) {
    TProbe survivor(nullptr);
    auto* frame = new TComponent(nullptr);
    auto* grid = new TProbe(frame);
    survivor.SetLink(grid);
    delete frame;
    EXPECT_EQ(survivor.Link(), nullptr);
}

// Events bind by name to a published method of the target's class, only when their types agree.
TEST(PublishedMethods, BindEventsByNameAndRefuseWhatDoesNotFit) {
    TProbe owner(nullptr), sender(nullptr);
    // Method names are matched without regard to letter case. The lookup on TComponent in the next
    // line finds nothing, since a method published by a class isn't visible from its base.
    ASSERT_NE(TProbe::StaticClass().FindMethod("pinged"), nullptr);
    EXPECT_EQ(TComponent::StaticClass().FindMethod("Pinged"), nullptr);
    SetMethodProp(&sender, "OnPing", &owner, "Pinged");
    sender.OnPing(&sender);
    EXPECT_EQ(owner.pingedBy, &sender);
    // Binding by name gives the same delegate as building it from the object and the method
    // pointer, so the two compare equal.
    EXPECT_EQ(sender.OnPing, TNotifyEvent(&owner, &TProbe::Pinged));
    const struct {
        const char* event;
        const char* method;
        const char* error;
    } refused[] = {
        {"OnPing", "Nowhere", "Method Nowhere does not exist"},
        {"OnPing", "Resized", "Method Resized does not match the event's type"},
        {"Width", "Pinged", "Property Width is not an event"},
        {"OnPong", "Pinged", "Property OnPong does not exist"},
    };
    for (const auto& c : refused) {
        try {
            SetMethodProp(&sender, c.event, &owner, c.method);
            // Records the failure without leaving the test, so the remaining rows are still tried.
            ADD_FAILURE() << c.event << " = " << c.method;
        } catch (const EPropertyError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(PublishedProperties, ByNameAcrossTheHierarchy) {
    TProbe probe(nullptr);
    // Everything below goes through a plain TObject pointer, so the properties must be found from
    // the object's runtime class.
    TObject* asObject = &probe;
    EXPECT_TRUE(IsPublishedProp(asObject, "readonly"));
    EXPECT_FALSE(IsPublishedProp(asObject, "Color"));
    EXPECT_FALSE(IsPublishedProp(nullptr, "Width"));
    // The text is converted to the property's own type: "80" becomes 80, while "wide" further down
    // can't become an int and throws.
    SetPropValue(asObject, "Width", Variant("80"));
    EXPECT_EQ(probe.Width(), 80);
    SetPropValue(asObject, "Title", Variant("开始日期"));
    EXPECT_EQ(GetPropValue(asObject, "title").ToString(), "开始日期");
    SetPropValue(asObject, "ReadOnly", Variant(true));
    EXPECT_TRUE(probe.ReadOnly());
    EXPECT_EQ(VarType(GetPropValue(asObject, "Colour")), varLongWord);
    EXPECT_EQ(GetPropValue(asObject, "Colour").ToInt64(), 0x80000005);
    EXPECT_THROW(SetPropValue(asObject, "Count", Variant(1)), EPropertyError); // read-only
    EXPECT_THROW(GetPropValue(asObject, "Nope"), EPropertyError);
    EXPECT_THROW(SetPropValue(asObject, "Width", Variant("wide")), EVariantTypeCastError);
    // A date travels as a date, not as its number; a set as its bits.
    SetPropValue(asObject, "Start", Variant::FromDate(40900.5));
    EXPECT_EQ(probe.Start(), 40900.5);
    EXPECT_EQ(VarType(GetPropValue(asObject, "Start")), varDate);
    SetPropValue(asObject, "Flags", Variant(2));
    EXPECT_EQ(probe.Flags().Bits(), 2);
    EXPECT_EQ(GetPropValue(asObject, "Flags").ToInt(), 2);

    // Declared after probe and so destroyed before it; its free notification then clears probe's
    // link.
    TProbe target(nullptr);
    SetObjectProp(asObject, "Link", &target);
    EXPECT_EQ(GetObjectProp(asObject, "Link"), &target);
    TComponent wrongKind(nullptr);
    EXPECT_THROW(SetObjectProp(asObject, "Link", &wrongKind), EPropertyError);
    // Object properties and value properties have separate accessors, and each refuses the other's
    // kind instead of converting.
    EXPECT_THROW(GetObjectProp(asObject, "Width"), EPropertyError);
    EXPECT_THROW(GetPropValue(asObject, "Link"), EPropertyError);

    // A string list property hands out the list it holds and takes a copy of another's strings.
    EXPECT_EQ(GetObjectProp(asObject, "Items"), &probe.Items());
    TStringList items{"a", "b"};
    SetObjectProp(asObject, "Items", &items);
    EXPECT_EQ(probe.Items().ToVector(), (std::vector<std::string>{"a", "b"}));
    EXPECT_THROW(SetObjectProp(asObject, "Items", &wrongKind), EPropertyError);
    // For a string list, null means empty: the probe keeps its own list object and only the
    // strings go.
    SetObjectProp(asObject, "Items", nullptr);
    EXPECT_EQ(probe.Items().Count(), 0);

    EXPECT_EQ(probe.ClassName(), "TProbe");
    EXPECT_TRUE(probe.InheritsFrom(TComponent::StaticClass()));
    EXPECT_TRUE(probe.InheritsFrom(TPersistent::StaticClass()));
    EXPECT_FALSE(wrongKind.InheritsFrom(TProbe::StaticClass()));
}

// FreeA and FreeB share a signature but give different results, so a call tells which one a
// delegate holds: 1 gives 2 through FreeA and 3 through FreeB.
int FreeA(int x) {
    return x + 1;
}
int FreeB(int x) {
    return x + 2;
}

// Two delegates are equal when both the object and the method match, or when neither is assigned.
// Changing just one of the two, as with b or OtherHandler, makes them differ.
TEST(Delegate, ComparesByObjectAndMethod) {
    TProbe a(nullptr), b(nullptr);
    TNotifyEvent none;
    TNotifyEvent aHandler(&a, &TProbe::Handler);
    EXPECT_FALSE(none.IsAssigned());
    EXPECT_TRUE(aHandler.IsAssigned());
    EXPECT_EQ(none, TNotifyEvent(nullptr));
    EXPECT_EQ(aHandler, TNotifyEvent(&a, &TProbe::Handler));
    EXPECT_NE(aHandler, TNotifyEvent(&b, &TProbe::Handler));
    EXPECT_NE(aHandler, TNotifyEvent(&a, &TProbe::OtherHandler));
    EXPECT_NE(aHandler, none);
    EXPECT_EQ(aHandler.Object(), &a);
    TNotifyEvent copy = aHandler;
    EXPECT_EQ(copy, aHandler);
    copy.Clear();
    EXPECT_EQ(copy, none);
    // Calling an unassigned delegate throws instead of doing nothing, so code that fires an
    // optional event checks IsAssigned() first.
    EXPECT_THROW(copy(nullptr), std::bad_function_call);

    TDelegate<int(int)> f(&FreeA);
    EXPECT_EQ(f(1), 2);
    EXPECT_EQ(f, TDelegate<int(int)>(&FreeA));
    EXPECT_NE(f, TDelegate<int(int)>(&FreeB));

    int calls = 0;
    auto lambda = TNotifyEvent::FromCallable([&calls](TObject*) { ++calls; });
    // The same source text as the lambda above, but wrapped separately, so it must not compare
    // equal to it.
    auto same = TNotifyEvent::FromCallable([&calls](TObject*) { ++calls; });
    TNotifyEvent lambdaCopy = lambda;
    lambdaCopy(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lambda, lambdaCopy);
    EXPECT_NE(lambda, same); // a callable equals only its own copies
}

// TComponent has no rule for copying another TComponent, so even two objects of the same class are
// refused, with both class names in the message. A null source raises the same exception type.
TEST(Persistent, AssignOfUnknownKindsIsRefused) {
    TComponent a(nullptr), b(nullptr);
    try {
        a.Assign(&b);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TComponent to a TComponent");
    }
    EXPECT_THROW(a.Assign(nullptr), EConvertError);
}

} // namespace

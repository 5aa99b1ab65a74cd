/*
 * Exercises late-bound calls and events through Counter and small classes defined here. A call
 * goes from a name through the type table to a member, its arguments are converted to the declared
 * types on the way in, and by-reference ones are written back. Events run the other way: a source
 * hands its arguments to the advised sinks one after another. The local classes keep their tables
 * in function-local statics, shared by all their instances.
 */
#include <gtest/gtest.h>

#include "common/convert.h"
#include "common/dispatch.h"
#include "common/testing/testroot.h"
#include "counter.h"
#include "guids.h"

using namespace kt;
using kt::test::errorOf;
using kttest::Counter;

namespace {

// Overrides invoke itself, so events arrive without the lookup and conversion of a member table.
class RecordingSink : public Dispatch {
public:
    const TypeInfo& typeInfo() const override {
        // Static because the caller gets a reference, which must stay valid after the return.
        static const TypeInfo t;
        return t;
    }
    Variant invoke(DispId id, InvokeKind, Args args) override {
        ++calls;
        lastId = id;
        if (!args.empty() && args[0].isByRef()) {
            // Read before the overwrite below; the other way round every sink would record 42.
            seen = args[0].deref().toUtf8();
            args[0].deref() = Variant(std::int32_t(42));
        }
        return {};
    }
    int calls = 0;
    DispId lastId = 0;
    std::string seen;
};

}  // namespace

TEST(Dispatch, NamesMatchWithoutRegardToCase) {
    Ref<Counter> c(new Counter);
    EXPECT_EQ(c->getIdOfName("ADD"), 2);
    EXPECT_EQ(c->getIdOfName("add"), 2);
    EXPECT_EQ(c->getIdOfName("secret"), 4);  // hidden, still reachable
    // An unknown name fails at the lookup, an unknown id only at the call, each with its own code.
    EXPECT_EQ(errorOf([&] { c->getIdOfName("Nope"); }), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(errorOf([&] { c->invoke(99, InvokeKind::Method, {}); }), DISP_E_MEMBERNOTFOUND);
}

TEST(Dispatch, ConvertsArgumentsAndFillsDefaults) {
    // One Counter serves all the calls and keeps a running total, so their order matters: 2 * 1 =
    // 2, then 2 + 3 * 2 = 8, then 8 + 1 * 1 = 9, where the missing argument takes its default.
    Ref<Counter> c(new Counter);
    EXPECT_EQ(c->call("Add", {Variant("2.5")}).i4(), 2);  // "2.5" -> 2, times defaults to 1
    EXPECT_EQ(c->call("Add", {Variant(std::int32_t(3)), Variant(2.0)}).i4(), 8);
    EXPECT_EQ(c->call("Add", {Variant(std::int32_t(1)), Variant::missing()}).i4(), 9);
    EXPECT_EQ(errorOf([&] { c->call("Add", {Variant("x")}); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(errorOf([&] { c->call("Add", {Variant(1e12)}); }), DISP_E_OVERFLOW);
    EXPECT_EQ(errorOf([&] { c->call("Add", {}); }), DISP_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(errorOf([&] { c->call("Add", {Variant(1), Variant(1), Variant(1)}); }), DISP_E_BADPARAMCOUNT);
}

TEST(Dispatch, WritesByReferenceArgumentsBack) {
    Ref<Counter> c(new Counter);
    // The write-back replaces type as well as value: a goes in as an integer and comes out as a
    // string.
    Variant a(std::int32_t(5)), b("five");
    c->call("Swap", {Variant::byRef(&a), Variant::byRef(&b)});
    EXPECT_EQ(a.vt(), VT_BSTR);
    EXPECT_EQ(a.toUtf8(), "five");
    EXPECT_EQ(b.toUtf8(), "5");  // converted to the declared string type on the way in
}

TEST(Dispatch, PropertiesAndDefaultMember) {
    Ref<Counter> c(new Counter);
    // A property put converts like a call does: the text "12" reads back as an integer, and 3.5
    // put into Name reads back as text.
    c->put("value", Variant("12"));
    EXPECT_EQ(c->get("Value").i4(), 12);
    EXPECT_EQ(changeType(Variant(c), VT_I4).i4(), 12);  // default member gives the value
    c->put("Name", Variant(3.5));
    EXPECT_EQ(c->get("name").toUtf8(), "3.5");
}

TEST(Dispatch, EarlierInterfaceIdsAnswerWithTheSameTable) {
    Ref<Counter> c(new Counter);
    EXPECT_EQ(c->queryInterface(kttest::kIidCounter), c.get());
    EXPECT_EQ(c->queryInterface(kttest::kIidCounterV1), c.get());
    EXPECT_EQ(c->queryInterface(IID_IDispatch), c.get());
    // A class id names no interface; the refusal is a null pointer, not an exception.
    EXPECT_EQ(c->queryInterface(kttest::kClsidCounter), nullptr);
}

TEST(Dispatch, EventsAreSynchronousWithByReferenceArguments) {
    Ref<Counter> c(new Counter);
    Ref<RecordingSink> s1(new RecordingSink), s2(new RecordingSink);
    auto k1 = c->advise(s1);
    c->advise(s2);
    // Sinks run in the order they were advised, and Ask returns only after both: s1 sees "none"
    // and stores 42, s2 sees 42, and the caller gets it back.
    Variant r = c->call("Ask");
    EXPECT_EQ(s1->seen, "none");
    EXPECT_EQ(s2->seen, "42");  // the second sink sees what the first one put in
    EXPECT_EQ(r.i4(), 42);
    c->unadvise(k1);
    c->call("Ask");
    EXPECT_EQ(s1->calls, 1);
    EXPECT_EQ(s2->calls, 2);
}

TEST(Dispatch, MemberErrorsPropagateAsComError) {
    Ref<Counter> c(new Counter);
    try {
        c->call("fail");
        // Reached only if the call returns; without it the test would pass when nothing is thrown,
        // as the checks sit in the handler.
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.hr, vbErrorHr(53));
        EXPECT_EQ(e.description, "文件未找到");
        EXPECT_EQ(e.number(), 53);
        EXPECT_EQ(e.source, "Counter");
    }
}

TEST(Dispatch, TableKeepsOrderAndHiddenFlag) {
    const TypeInfo& t = Counter::info();
    std::vector<std::string> names;
    for (const auto& m : t.members) {
        // A property can have one entry per invoke kind. Only neighbours of the same name are
        // merged, so entries that drifted apart would show up twice and fail the comparison.
        if (names.empty() || names.back() != m.name) names.push_back(m.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Value", "Name", "Add", "Swap", "Secret", "Ask", "Fail"}));
    EXPECT_TRUE(t.findByName("Secret")->hidden);
    EXPECT_FALSE(t.findByName("Ask")->hidden);
}

TEST(Dispatch, ByReferenceVariantsAreLentNotCopiedAndComeBackOnErrors) {
    struct Holder : Dispatch {
        const TypeInfo& typeInfo() const override {
            static const TypeInfo t = Members<Holder>("_Holder", Guid::of("{00000000-0000-0000-0000-000000000001}"))
                .method("Grab", 1, {ref("data", VT_VARIANT), opt("fail", VT_BOOL, false)}, VT_I4,
                        [](Holder& h, Args a) {
                            // The address is kept for comparison only; the next line replaces the
                            // text, so it must not be read through later.
                            h.seenPointer = a[0].bstr().bytes().data();
                            a[0] = Variant(a[0].bstr().utf8() + "!");
                            // Raised after the change on purpose, so that the error path has a new
                            // value to give back.
                            if (a[1].boolValue()) kt::raise(E_FAIL);
                            return Variant(std::int32_t(1));
                        })
                .build();
            return t;
        }
        const char* seenPointer = nullptr;
    };
    Ref<Holder> h(new Holder);
    Variant data(std::string(1000, 'x'));
    const char* original = data.bstr().bytes().data();
    h->call("Grab", {Variant::byRef(&data)});
    EXPECT_EQ(h->seenPointer, original);  // the callee saw the caller's own storage
    EXPECT_EQ(data.bstr().length(), 1001u);
    EXPECT_THROW(h->call("Grab", {Variant::byRef(&data), Variant(true)}), ComError);
    EXPECT_EQ(data.bstr().length(), 1002u);  // changed before the error, and given back
}

// Sinks built on member tables take their by-value arguments; every sink must still
// see them as fired, and the firer's own variants must stay intact.
TEST(Dispatch, EverySinkSeesTheArgumentsAsFired) {
    // Has no members of its own, only an outgoing event with two by-value arguments and one by
    // reference.
    struct Source : Dispatch {
        const TypeInfo& typeInfo() const override {
            static const TypeInfo t = Members<Source>("_Source", Guid::of("{00000000-0000-0000-0000-000000000002}"))
                .events("_SourceEvents", Guid::of("{00000000-0000-0000-0000-000000000003}"),
                        {{"Changed", 1, {in("text", VT_BSTR), in("list", VT_VARIANT), ref("count", VT_I4)}}})
                .build();
            return t;
        }
    };
    struct TableSink : Dispatch {
        const TypeInfo& typeInfo() const override {
            static const TypeInfo t = Members<TableSink>("_TableSink", Guid::of("{00000000-0000-0000-0000-000000000004}"))
                .sub("Changed", 1, {in("text", VT_BSTR), in("list", VT_VARIANT), ref("count", VT_I4)},
                     [](TableSink& s, Args a) {
                         s.text = a[0].bstr().utf8();
                         // -1 marks a list that arrived without its array, as a later sink would
                         // see it if an earlier one had taken it; 0 would also be what an uncalled
                         // sink shows.
                         s.items = a[1].isArray() && a[1].array() ? static_cast<int>(a[1].array()->size()) : -1;
                         s.count = a[2].i4();
                         a[2] = Variant(a[2].i4() + 1);
                     })
                .build();
            return t;
        }
        std::string text;
        int items = 0;
        std::int32_t count = 0;
    };
    Ref<Source> src(new Source);
    Ref<TableSink> a(new TableSink), b(new TableSink);
    src->advise(a);
    src->advise(b);
    // Each sink adds 1: the first reads 1, the second reads 2, and 3 is left here.
    Variant count(std::int32_t(1));
    // A named array, so the by-value arguments can be inspected after the event has been fired.
    Variant args[3] = {Variant(std::string(100, 'x')), Variant(SafeArray::variants({Variant(1), Variant(2)})),
                       Variant::byRef(&count)};
    src->fire("Changed", Args(args));
    for (TableSink* s : {a.get(), b.get()}) {
        EXPECT_EQ(s->text, std::string(100, 'x'));
        EXPECT_EQ(s->items, 2);
    }
    EXPECT_EQ(a->count, 1);
    EXPECT_EQ(b->count, 2);  // by reference: what the first sink left
    EXPECT_EQ(count.i4(), 3);
    EXPECT_EQ(args[0].bstr().length(), 100u) << "the firer's by-value argument was consumed";
    // Must hold before the array is dereferenced on the next line.
    ASSERT_TRUE(args[1].isArray() && args[1].array());
    EXPECT_EQ(args[1].array()->size(), 2u);
}

// The index by dispatch id answers every lookup as the search over the table does,
// late-binding fallbacks and ids far from the others included.
TEST(Dispatch, TheIndexAnswersAsTheSearch) {
    // The table gathers the awkward cases: id 2 is both property and method, id 3 has two kinds of
    // put, id 4 has only the put by reference, and some ids are negative or far away. The handlers
    // are never run here; only lookups are compared.
    struct Wide : Dispatch {
        const TypeInfo& typeInfo() const override { return info(); }
        static const TypeInfo& info() {
            auto none = [](Wide&, Args) { return Variant(); };
            static const TypeInfo t = Members<Wide>("_Wide", Guid::of("{00000000-0000-0000-0000-000000000005}"))
                .method("Go", 1, {}, VT_VARIANT, none)
                .get("Both", 2, VT_I4, [](Wide&) { return Variant(2); })
                .method("Both", 2, {}, VT_I4, none)
                .put("Text", 3, VT_BSTR, [](Wide&, Variant&) {})
                .put("Text", 3, VT_DISPATCH, [](Wide&, Variant&) {}, InvokeKind::PropertyPutRef)
                .put("Picture", 4, VT_DISPATCH, [](Wide&, Variant&) {}, InvokeKind::PropertyPutRef)
                .method("AboutBox", DISPID_ABOUTBOX, {}, VT_VOID, none)
                .method("_NewEnum", DISPID_NEWENUM, {}, VT_VARIANT, none)
                .get("Far", 0x60030000, VT_I4, [](Wide&) { return Variant(1); })
                .build();
            return t;
        }
    };
    const TypeInfo& indexed = Wide::info();
    TypeInfo searched = indexed;
    // Appended after build(), so the copy no longer matches what was indexed and serves as the
    // searched side. Its id is not among those probed below and cannot change an answer.
    searched.members.push_back(MemberInfo{"Extra", 999999, InvokeKind::Method, {}, VT_VOID, false, {}});
    // Absent ids are mixed in, some right beside present ones: -553 is next to DISPID_ABOUTBOX
    // (-552), and 0x60030001 follows Far.
    const DispId ids[] = {0, 1, 2, 3, 4, 5, -1, DISPID_ABOUTBOX, DISPID_NEWENUM, -553, 1023, 0x60030000, 0x60030001};
    const InvokeKind kinds[] = {InvokeKind::Method, InvokeKind::PropertyGet, InvokeKind::PropertyPut, InvokeKind::PropertyPutRef};
    for (DispId id : ids) {
        for (InvokeKind k : kinds) {
            const MemberInfo* a = indexed.find(id, k);
            const MemberInfo* b = searched.find(id, k);
            // Compares positions, because the two tables are separate vectors and their pointers
            // never match; -1 stands for not found.
            EXPECT_EQ(a ? a - indexed.members.data() : -1, b ? b - searched.members.data() : -1)
                << "id " << id << " kind " << int(k);
        }
    }
    // The loop proves only that both sides agree, so these lines fix the answers themselves. An
    // exact kind wins where there is one; otherwise a put finds the put by reference, and a method
    // call finds the property get.
    EXPECT_EQ(indexed.find(2, InvokeKind::PropertyGet)->kind, InvokeKind::PropertyGet);
    EXPECT_EQ(indexed.find(2, InvokeKind::Method)->kind, InvokeKind::Method);
    EXPECT_EQ(indexed.find(4, InvokeKind::PropertyPut)->kind, InvokeKind::PropertyPutRef);
    EXPECT_EQ(indexed.find(0x60030000, InvokeKind::Method)->name, "Far");
}

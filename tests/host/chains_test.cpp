// Item chains of the simulated host: owners, items, linked, detail and extra objects from model
// files, with the call log, failure injection and reference accounting.
#include "test_support.h"

using namespace hostsim;
using namespace hostsim_test;

namespace {

// Walks a chain the way its callers do and tells what each item gave:
// "L" linked object, "D<count>" detail object and its count, "X" extra object, "-" for none.
std::vector<std::string> Walk(IHostChainOwner* owner)
{
    std::vector<std::string> seen;
    // GetFirstItem answers S_OK with a null item when the chain has no items, so the loop below
    // never runs and Walk returns an empty list, as the NoItemsField and EmptyItems rows expect.
    CComPtr<IHostChainItem> item;
    EXPECT_EQ(owner->GetFirstItem(&item), S_OK);
    while (item) {
        std::string text;
        CComPtr<IHostLinkedObject> linked;
        EXPECT_EQ(item->GetLinkedObject(&linked), S_OK);
        text += linked ? "L" : "-";
        CComPtr<IHostDetailObject> detail;
        // The detail object is only asked for through a linked object, so an item with no linked
        // object shows " -" for its detail even when the model gives it a detailCount, as the
        // first OpenCases row ("- - X") shows.
        if (linked) {
            EXPECT_EQ(linked->GetDetailObject(&detail), S_OK);
        }
        // The count stays 0 unless a detail object was given; std::to_string keeps the sign, so a
        // detailCount of -4 reads "L D-4 X".
        long count = 0;
        if (detail) {
            EXPECT_EQ(detail->GetCount(&count), S_OK);
        }
        text += detail ? " D" + std::to_string(count) : " -";
        CComPtr<IUnknown> extra;
        EXPECT_EQ(item->GetExtraObject(&extra), S_OK);
        text += extra ? " X" : " -";
        seen.push_back(text);
        // The next item goes into a fresh pointer and is then moved into item, which lets go of
        // the current item; a null next item ends the walk.
        CComPtr<IHostChainItem> next;
        EXPECT_EQ(item->GetNextItem(&next), S_OK);
        item = std::move(next);
    }
    return seen;
}

// One table row: name names the test, chain is appended to the model after a first chain of one
// default item, and walk is what Walk must give for that appended chain.
struct ChainCase {
    const char* name;
    const char* chain;  // one entry of "chains"
    std::vector<std::string> walk;
};

// Lets the test framework print a row by its name when a parameterized test fails.
std::ostream& operator<<(std::ostream& out, const ChainCase& row) { return out << row.name; }

class Chains : public testing::TestWithParam<ChainCase> {};

TEST_P(Chains, GiveTheirItemsAndObjectsInOrder)
{
    const ChainCase& row = GetParam();
    // The counts are taken outside the block so that every reference and object made inside it
    // must be gone again once the block closes.
    const long references = LiveReferences(), objects = LiveObjects();
    {
        auto app = NewApp();
        CComPtr<IHostModelDoc> doc;
        // The model always starts with a chain of one empty item, so owners[0] is that default
        // chain and owners[1] is the row's own chain.
        ASSERT_EQ(OpenDocument(app, Parse(std::string(R"({"kind":"assembly","chains":[{"items":[{}]},)") + row.chain +
                                          "]}"),
                               &doc),
                  S_OK);
        auto owners = ChainOwners(doc);
        ASSERT_EQ(owners.size(), 2u);
        EXPECT_EQ(Walk(owners[1]), row.walk);
        // An item with no fields gives a linked object, a detail object with count 0 and an extra
        // object.
        EXPECT_EQ(Walk(owners[0]), (std::vector<std::string>{"L D0 X"}));
    }
    EXPECT_EQ(LiveReferences(), references);
    EXPECT_EQ(LiveObjects(), objects);
}

// Each instance is named by the row's name field, so the four instances read as
// Table/Chains.NoItemsField and so on.
INSTANTIATE_TEST_SUITE_P(
    Table, Chains,
    testing::Values(ChainCase{"NoItemsField", "{}", {}}, ChainCase{"EmptyItems", R"({"items":[]})", {}},
                    ChainCase{"Counts", R"({"items":[{"detailCount":2},{"detailCount":0},{"detailCount":-4}]})",
                              {"L D2 X", "L D0 X", "L D-4 X"}},
                    ChainCase{"OpenCases",
                              R"({"items":[{"linkedObject":false,"detailCount":3},{"detailObject":false},
                                            {"extraObject":false,"detailCount":1}]})",
                              {"- - X", "L - X", "L D1 -"}}),
    [](const testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

TEST(Chains, OnlySimulatorDocumentsHaveThem)
{
    // A null document answers no owners; a part model without a "chains" field answers none
    // either.
    EXPECT_TRUE(ChainOwners(nullptr).empty());
    auto app = NewApp();
    CComPtr<IHostModelDoc> doc;
    ASSERT_EQ(OpenDocument(app, Parse(R"({"kind":"part"})"), &doc), S_OK);
    EXPECT_TRUE(ChainOwners(doc).empty());
}

TEST(Chains, CallsAreLoggedInOrder)
{
    auto app = NewApp();
    CComPtr<IHostModelDoc> doc;
    // A part model does get chains when its model lists them; the first item has a detail count of
    // 1 and the second uses the defaults.
    ASSERT_EQ(OpenDocument(app, Parse(R"({"kind":"part","chains":[{"items":[{"detailCount":1},{}]}]})"), &doc), S_OK);
    auto owner = ChainOwners(doc)[0];
    // The log is cleared after the document is opened, so only the calls made by Walk remain.
    ClearCallLog();
    Walk(owner);
    // Each of the two items has a linked and a detail object, so each item logs all five calls; a
    // call with no arguments is logged with empty parentheses.
    const std::vector<std::string> perItem = {"IHostChainItem::GetLinkedObject()",
                                              "IHostLinkedObject::GetDetailObject()", "IHostDetailObject::GetCount()",
                                              "IHostChainItem::GetExtraObject()", "IHostChainItem::GetNextItem()"};
    // One GetFirstItem and five calls for each of the two items make eleven entries; the second
    // item's GetNextItem answers null and ends the walk.
    std::vector<std::string> expected = {"IHostChainOwner::GetFirstItem()"};
    expected.insert(expected.end(), perItem.begin(), perItem.end());
    expected.insert(expected.end(), perItem.begin(), perItem.end());
    EXPECT_EQ(CallLog(), expected);
}

TEST(Chains, ObjectsOutliveTheDocumentAndWhatGaveThem)
{
    const long references = LiveReferences(), objects = LiveObjects();
    {
        auto app = NewApp();
        CComPtr<IHostModelDoc> doc;
        ASSERT_EQ(OpenDocument(app, Parse(R"({"kind":"part","chains":[{"items":[{},{"detailCount":7}]}]})"), &doc),
                  S_OK);
        CComPtr<IHostChainItem> first, second;
        {
            // The owner is dropped when this block ends, before the first item is used.
            auto owner = ChainOwners(doc)[0];
            ASSERT_EQ(owner->GetFirstItem(&first), S_OK);
        }
        // The second item is reached only after the owner is gone; the first item, the document
        // and every open document are then let go before the rest of the chain is asked for.
        ASSERT_EQ(first->GetNextItem(&second), S_OK);
        first.Release();
        doc.Release();
        CloseAllDocuments(app);
        CComPtr<IHostLinkedObject> linked;
        ASSERT_EQ(second->GetLinkedObject(&linked), S_OK);
        second.Release();
        CComPtr<IHostDetailObject> detail;
        ASSERT_EQ(linked->GetDetailObject(&detail), S_OK);
        linked.Release();
        long count = 0;
        EXPECT_EQ(detail->GetCount(&count), S_OK);
        // The detail object still gives the 7 from the second item's model after everything that
        // led to it has been released.
        EXPECT_EQ(count, 7);
    }
    EXPECT_EQ(LiveReferences(), references);
    EXPECT_EQ(LiveObjects(), objects);
}

// operation is the name under which the call is logged and injected; result is the code the call
// must answer instead.
struct ChainFailureCase {
    const char* operation;
    HRESULT result;
};

std::ostream& operator<<(std::ostream& out, const ChainFailureCase& row) { return out << row.operation; }

class ChainFailures : public testing::TestWithParam<ChainFailureCase> {};

// The named operation answers the injected code with no object and the count untouched; the
// others answer as usual.
TEST_P(ChainFailures, ReplaceTheAnswerWithNoObject)
{
    FailureScope scope;
    const ChainFailureCase& row = GetParam();
    const std::string injected = row.operation;
    auto app = NewApp();
    CComPtr<IHostModelDoc> doc;
    // The first item has a detail count of 3, which the GetCount check below looks for; a second
    // item is there so that GetNextItem has something to give.
    ASSERT_EQ(OpenDocument(app, Parse(R"({"kind":"part","chains":[{"items":[{"detailCount":3},{}]}]})"), &doc), S_OK);
    auto owner = ChainOwners(doc)[0];
    // The failure is injected only after the document is open, so that only the chain calls below
    // can meet it.
    InjectFailure(row.operation, {row.result});
    // Checks that a call answers the injected code and gives no object when it is the injected
    // one, or S_OK and an object otherwise; it returns whether the call succeeded. S_FALSE rows
    // show that even a success code from an injected failure gives no object.
    auto expect = [&](const char* operation, HRESULT got, bool gave) {
        const bool fails = injected == operation;
        EXPECT_EQ(got, fails ? row.result : S_OK) << operation;
        EXPECT_EQ(gave, !fails) << operation;
        return !fails;
    };
    CComPtr<IHostChainItem> item;
    // Starting from a non-null value shows that a failing GetFirstItem writes null out: if the
    // pointer kept its old value, item would not be null and the check below would fail.
    IHostChainItem* rawItem = reinterpret_cast<IHostChainItem*>(0x10);
    HRESULT hr = owner->GetFirstItem(&rawItem);
    item.Attach(rawItem);
    // Without a first item, no other call can be made.
    if (!expect("IHostChainOwner::GetFirstItem", hr, item != nullptr)) return;
    CComPtr<IHostLinkedObject> linked;
    hr = item->GetLinkedObject(&linked);
    expect("IHostChainItem::GetLinkedObject", hr, linked != nullptr);
    CComPtr<IUnknown> extra;
    hr = item->GetExtraObject(&extra);
    expect("IHostChainItem::GetExtraObject", hr, extra != nullptr);
    CComPtr<IHostChainItem> next;
    hr = item->GetNextItem(&next);
    expect("IHostChainItem::GetNextItem", hr, next != nullptr);
    // The linked object is missing only when GetLinkedObject was the injected call; the detail
    // checks are then skipped.
    if (!linked) return;
    CComPtr<IHostDetailObject> detail;
    hr = linked->GetDetailObject(&detail);
    if (!expect("IHostLinkedObject::GetDetailObject", hr, detail != nullptr)) return;
    // -9 is neither 0 nor 3, so the checks below show whether GetCount wrote a value at all.
    long count = -9;
    hr = detail->GetCount(&count);
    expect("IHostDetailObject::GetCount", hr, count == 3);
    if (injected == "IHostDetailObject::GetCount") {
        EXPECT_EQ(count, -9);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ChainFailures,
                         testing::Values(ChainFailureCase{"IHostChainOwner::GetFirstItem", E_FAIL},
                                         ChainFailureCase{"IHostChainItem::GetLinkedObject", S_FALSE},
                                         ChainFailureCase{"IHostChainItem::GetExtraObject", E_NOINTERFACE},
                                         ChainFailureCase{"IHostChainItem::GetNextItem", E_FAIL},
                                         ChainFailureCase{"IHostLinkedObject::GetDetailObject", S_FALSE},
                                         ChainFailureCase{"IHostDetailObject::GetCount", E_UNEXPECTED}),
                         [](const testing::TestParamInfo<ChainFailureCase>& info) {
                             // The test name is the part after "::", e.g.
                             // "IHostChainOwner::GetFirstItem" gives "GetFirstItem"; the six rows
                             // give six different names.
                             std::string name = info.param.operation;
                             return name.substr(name.find("::") + 2);
                         });


}  // namespace

// The export options dialog through GetExportOptions: what it opens with, what OK stores,
// what Cancel leaves alone. The dialog and its registry are the real ones.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "ExportCommand.h"
#include "export_support.h"

using namespace exporttest;
using uidriver::Driver;
using uidriver::Step;

namespace {

// -7 lies outside every value the dialog gives (slider 0 to 100, check 0 or 1), so finding it
// proves an output was not written.
constexpr int kUntouched = -7;

class OptionsTest : public testing::Test
{
protected:
    // Each test starts without stored values; m_registry puts the user's own back afterwards.
    void SetUp() override { OptionsRegistry::Clear(); }

    OptionsRegistry m_registry;
    int m_resolution = kUntouched;
    int m_yUp = kUntouched;
};

long long SliderOf(const uidriver::WindowRecord* record)
{
    const uidriver::Control* slider = record ? record->Find(kSlider) : nullptr;
    // -1000 when the record or control is missing: no slider or check box holds it, so the
    // comparison fails instead of dereferencing null.
    return slider ? slider->value : -1000;
}

long long CheckOf(const uidriver::WindowRecord* record)
{
    const uidriver::Control* box = record ? record->Find(kYUpBox) : nullptr;
    return box ? box->value : -1000;
}

struct OpenCase
{
    const char* name;
    bool stored;
    int storedResolution;
    int storedYUp;
    // Stored values outside 0 to 100 are clamped: 150 opens at 100 and -5 at 0; with none stored
    // the slider opens at 50, unticked.
    int slider;  // where the dialog puts the slider, and what OK stores
    int check;
};
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

const OpenCase kOpenCases[] = {
    {"NoValuesGiveMediumAndUnticked", false, 0, 0, 50, 0},
    {"StoredValues", true, 30, 1, 30, 1},
    {"ResolutionAboveRangeGoesToHigh", true, 150, 0, 100, 0},
    {"ResolutionBelowRangeGoesToLow", true, -5, 1, 0, 1},
};

class OptionsOpenTest : public OptionsTest, public testing::WithParamInterface<OpenCase>
{
};

// OK without a change gives the shown values to the caller and stores them: the values are
// removed while the dialog is up, so finding them afterwards proves that OK wrote them.
TEST_P(OptionsOpenTest, OpensWithTheStoredValuesAndOkStoresWhatItShows)
{
    const OpenCase& c = GetParam();
    if (c.stored) OptionsRegistry::Store(c.storedResolution, c.storedYUp);
    Driver ui;
    // The values are cleared while the dialog is up, after it has read them, so whatever Read
    // finds afterwards was written by OK.
    ui.Expect(Step().Caption(kOptionsCaption).Do([](HWND) { OptionsRegistry::Clear(); }).Ok());
    EXPECT_TRUE(GetExportOptions(&m_resolution, &m_yUp));
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    // ForStep(0) is the record of the dialog as it was shown, before any change by the step.
    EXPECT_EQ(c.slider, SliderOf(ui.ForStep(0)));
    EXPECT_EQ(c.check, CheckOf(ui.ForStep(0)));
    EXPECT_EQ(c.slider, m_resolution);
    EXPECT_EQ(c.check, m_yUp);
    EXPECT_EQ(std::optional<int>(c.slider), OptionsRegistry::Read(L"Resolution"));
    EXPECT_EQ(std::optional<int>(c.check), OptionsRegistry::Read(L"Y Up"));
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionsOpenTest, testing::ValuesIn(kOpenCases),
                         [](const testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

TEST_F(OptionsTest, ChangedValuesAreReturnedStoredAndShownNextTime)
{
    OptionsRegistry::Store(30, 0);
    {
        Driver ui;
        ui.Expect(Step().Caption(kOptionsCaption).Trackbar(kSlider, 80).Check(kYUpBox, 1).Ok());
        EXPECT_TRUE(GetExportOptions(&m_resolution, &m_yUp));
        ASSERT_TRUE(ui.Finish()) << ui.Report();
    }
    EXPECT_EQ(80, m_resolution);
    EXPECT_EQ(1, m_yUp);
    EXPECT_EQ(OptionsRegistry::Pair(80, 1), OptionsRegistry::Snapshot());

    // Opened again only to see what it shows; Cancel keeps the stored 80 and 1 for the next check.
    Driver again;
    again.Expect(Step().Caption(kOptionsCaption).Cancel());
    EXPECT_FALSE(GetExportOptions(&m_resolution, &m_yUp));
    ASSERT_TRUE(again.Finish()) << again.Report();
    EXPECT_EQ(80, SliderOf(again.ForStep(0)));
    EXPECT_EQ(1, CheckOf(again.ForStep(0)));
}

struct CancelCase
{
    const char* name;
    // Carries only the way of closing; the test adds the caption and the control changes before
    // it.
    Step finish;
};
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class OptionsCancelTest : public OptionsTest, public testing::WithParamInterface<CancelCase>
{
};

TEST_P(OptionsCancelTest, LeavesOutputsAndRegistryAlone)
{
    OptionsRegistry::Store(30, 1);
    Step step = GetParam().finish;
    // Slider and box are changed first, so a dialog that stored on closing would change the
    // snapshot from 30 and 1.
    step.Caption(kOptionsCaption).Trackbar(kSlider, 80).Check(kYUpBox, 0);
    Driver ui;
    ui.Expect(step);
    EXPECT_FALSE(GetExportOptions(&m_resolution, &m_yUp));
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_EQ(kUntouched, m_resolution);
    EXPECT_EQ(kUntouched, m_yUp);
    EXPECT_EQ(OptionsRegistry::Pair(30, 1), OptionsRegistry::Snapshot());
}

INSTANTIATE_TEST_SUITE_P(Ways, OptionsCancelTest,
                         testing::Values(CancelCase{"CancelButton", Step().Cancel()},
                                         CancelCase{"EscapeKey", Step().Key(VK_ESCAPE)},
                                         CancelCase{"CloseBox", Step().CloseBox()}),
                         [](const testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

// The parameter is the control ID that holds the focus when Enter is pressed.
class OptionsEnterTest : public OptionsTest, public testing::WithParamInterface<int>
{
};

// Enter, wherever the focus is, ends the dialog as OK does.
TEST_P(OptionsEnterTest, EnterActsAsOk)
{
    OptionsRegistry::Store(30, 0);
    Driver ui;
    ui.Expect(Step().Caption(kOptionsCaption).Trackbar(kSlider, 60).Check(kYUpBox, 1).Focus(GetParam()).Key(VK_RETURN));
    EXPECT_TRUE(GetExportOptions(&m_resolution, &m_yUp));
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_EQ(60, m_resolution);
    EXPECT_EQ(1, m_yUp);
    EXPECT_EQ(OptionsRegistry::Pair(60, 1), OptionsRegistry::Snapshot());
}

INSTANTIATE_TEST_SUITE_P(Focus, OptionsEnterTest, testing::Values(kSlider, kYUpBox),
                         [](const testing::TestParamInfo<int>& info) {
                             // The instance names tell which control had the focus.
                             return info.param == kSlider ? std::string("OnSlider") : std::string("OnCheckBox");
                         });

}  // namespace

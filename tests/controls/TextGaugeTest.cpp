/*
 * Drives a TTextGauge through its setters and through mouse events, and checks its value, its
 * callbacks and the image from Compose(). A drag starts from the thumb's pixel, which is the
 * progress scaled to the width and cut to a whole number. Each reported change reaches
 * OnPercentCharge as a fraction of the width, and the release reaches OnAfterPtCharge. The fixture
 * collects both in vectors, so tests can check how often and with what value each was called.
 */
#include "controls/TextGauge.h"

#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace kalvo;

namespace {

class TextGaugeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The drag and click tests compute with this width of 273, so changing it changes their
        // expected fractions and button positions.
        gauge.setGeometry(0, 0, 273, 24);
        gauge.OnPercentCharge = [this](double p) { charges.push_back(p); };
        gauge.OnAfterPtCharge = [this](double p) { afters.push_back(p); };
        gauge.show();
    }

    // A move with the left button held, as the window system sends it.
    void DragTo(int x)
    {
        // The event goes straight to the gauge, so x may lie outside it, as happens in a real drag
        // while the button is held.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 10), gauge.mapToGlobal(QPointF(x, 10)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&gauge, &move);
    }

    TTextGauge gauge;
    std::vector<double> charges;
    std::vector<double> afters;
};

TEST_F(TextGaugeTest, ProgressIsBroughtIntoTheRange)
{
    const struct {
        int set, expected;
    } cases[] = {{150, 100}, {-5, 0}, {42, 42}};
    for (const auto& c : cases) {
        gauge.SetProgress(c.set);
        EXPECT_EQ(gauge.Progress(), c.expected) << c.set;
    }
}

TEST_F(TextGaugeTest, RangeTurnedInsideOutIsRefusedUnlessLoading)
{
    gauge.SetProgress(50);
    try {
        gauge.SetMinValue(200);
        FAIL() << "no error";
    } catch (const EInvalidOperation& e) {
        // The highest minimum offered is one below the maximum of 100. A refused call must leave
        // both the bound and the progress as they were.
        EXPECT_STREQ(e.what(), "Value must be between -2147483647 and 99");
    }
    EXPECT_EQ(gauge.MinValue(), 0);
    EXPECT_EQ(gauge.Progress(), 50);

    try {
        gauge.SetMaxValue(-1);
        FAIL() << "no error";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Value must be between 1 and 2147483647");
    }
    EXPECT_EQ(gauge.MaxValue(), 100);

    // A stored layout may write the minimum before the maximum.
    gauge.SetLoading(true);
    gauge.SetMinValue(200);
    gauge.SetMaxValue(300);
    gauge.SetLoading(false);
    EXPECT_EQ(gauge.MinValue(), 200);
    EXPECT_EQ(gauge.MaxValue(), 300);
    EXPECT_EQ(gauge.Progress(), 200); // raised with the minimum
}

TEST_F(TextGaugeTest, EqualBoundsShowAnEmptyBarAndZeroPercent)
{
    gauge.SetForeColor(Qt::red);
    // The minimum is 0 too, so the range has no width. The percentage must come out as 0 rather
    // than divide by that width.
    gauge.SetMaxValue(0);
    gauge.SetShowText(false);
    EXPECT_EQ(gauge.ProgressPercent(), 0);
    const QImage image = gauge.Compose();
    EXPECT_EQ(image.pixelColor(2, 3), QColor(Qt::white));
}

TEST_F(TextGaugeTest, BarCoversColumnsInProportionAndAllOfThemAtFullScale)
{
    gauge.SetForeColor(Qt::red);
    // With 100 columns and a range of 0 to 100, one point of progress is one column.
    gauge.setGeometry(0, 0, 100, 24);
    const struct {
        // The first column that is no longer red; -1 means that none is white. At progress 0 it is
        // 1, where the loop starts, so no red is expected at all.
        int progress, firstWhite;
    } cases[] = {{100, -1}, {50, 50}, {0, 1}};
    for (const auto& c : cases) {
        gauge.SetProgress(c.progress);
        const QImage image = gauge.Compose();
        const int row = 3; // above any text
        // Columns 0 and 99 are left out, as they belong to the edge and not to the bar.
        for (int x = 1; x < 99; ++x) {
            const bool red = c.firstWhite < 0 || x < c.firstWhite;
            EXPECT_EQ(image.pixelColor(x, row), red ? QColor(Qt::red) : QColor(Qt::white))
                << "progress " << c.progress << " column " << x;
        }
    }
}

TEST_F(TextGaugeTest, DragPastEitherEndReportsTheEnds)
{
    gauge.SetProgress(50);
    QTest::mousePress(&gauge, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
    DragTo(600);
    ASSERT_FALSE(charges.empty());
    EXPECT_DOUBLE_EQ(charges.back(), 1.0);
    DragTo(-600);
    EXPECT_DOUBLE_EQ(charges.back(), 0.0);
    const size_t before = charges.size();
    // The drag already reported 0.0 at this x, so the release adds no charge and only makes the
    // closing call.
    QTest::mouseRelease(&gauge, Qt::LeftButton, Qt::NoModifier, QPoint(-600, 10));
    EXPECT_EQ(charges.size(), before) << "release at the last x reports nothing new";
    ASSERT_EQ(afters.size(), 1u);
    EXPECT_DOUBLE_EQ(afters[0], 0.0);
    EXPECT_EQ(gauge.Progress(), 50) << "without ProgressChanging the value stays";
}

TEST_F(TextGaugeTest, DragMovesByTheMouseTravelNotToTheMouse)
{
    // 50 of 100 on 273 pixels is 136.5, cut to 136. The press at x 10 does not move the thumb
    // there; the travel from 10 to 20 takes it to 146.
    gauge.SetProgress(50); // pixel 136
    QTest::mousePress(&gauge, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    DragTo(20);
    ASSERT_EQ(charges.size(), 1u);
    EXPECT_DOUBLE_EQ(charges[0], 146.0 / 273.0);
    QTest::mouseRelease(&gauge, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
}

// D89: the thumb's whole pixel (90 of 273 is 32.97 %) once became the value, a
// point lower at each click; a click that moves nothing changes nothing.
TEST_F(TextGaugeTest, ClickWithoutMovementLeavesTheProgressAlone)
{
    // With this set, a drag also writes the progress, so the test would notice a click that did
    // so.
    gauge.ProgressChanging = true;
    gauge.SetProgress(33);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(&gauge, Qt::LeftButton, Qt::NoModifier, QPoint(120, 10));
    EXPECT_TRUE(charges.empty());
    ASSERT_EQ(afters.size(), 3u);
    // The callback still gets the thumb's pixel, 33 * 273 / 100 cut to 90, though the progress
    // itself is not recomputed from it.
    EXPECT_DOUBLE_EQ(afters[0], 90.0 / 273.0);
    EXPECT_EQ(gauge.Progress(), 33);
}

TEST_F(TextGaugeTest, ButtonZonesClickInsteadOfSetting)
{
    int prior = 0, next = 0;
    gauge.SetButtonEnable(true);
    gauge.OnClickBtnPrior = [&](TTextGauge* g) { prior += g == &gauge; };
    gauge.OnClickBtnNext = [&](TTextGauge* g) { next += g == &gauge; };
    const struct {
        int x;
        int prior, next;
    } cases[] = {{16, 1, 0}, {257, 1, 1}, {100, 1, 1}};
    for (const auto& c : cases) {
        QTest::mouseClick(&gauge, Qt::LeftButton, Qt::NoModifier, QPoint(c.x, 10));
        EXPECT_EQ(prior, c.prior) << c.x;
        EXPECT_EQ(next, c.next) << c.x;
    }
    EXPECT_EQ(afters.size(), 1u) << "only the click between the zones is a setting";
}

TEST_F(TextGaugeTest, HoverShowsButtonsAndTellsTheOwner)
{
    int entered = 0, left = 0;
    gauge.SetButtonEnable(true);
    gauge.OnMouseEnter = [&](TTextGauge*) { ++entered; };
    gauge.OnMouseLeave = [&](TTextGauge*) { ++left; };
    const QColor face = gauge.palette().color(QPalette::Button);

    QEnterEvent enter(QPointF(50, 10), QPointF(50, 10), gauge.mapToGlobal(QPointF(50, 10)));
    QApplication::sendEvent(&gauge, &enter);
    EXPECT_TRUE(gauge.MouseInside());
    EXPECT_EQ(entered, 1);
    // The pointer is at x 50, yet the button at the left end is painted: entering the gauge
    // anywhere shows it, and leaving gives the pixel back to the white background.
    EXPECT_EQ(gauge.Compose().pixelColor(5, 12), face);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&gauge, &leave);
    EXPECT_FALSE(gauge.MouseInside());
    EXPECT_EQ(left, 1);
    EXPECT_EQ(gauge.Compose().pixelColor(5, 12), QColor(Qt::white));
}

} // namespace

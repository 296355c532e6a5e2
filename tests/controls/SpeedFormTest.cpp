/*
 * Shows a TSpeedForm control as a modal window, acts on that window from inside its event loop,
 * and checks the control afterwards. ShowModalWith queues the test's action and then blocks in
 * ShowModal, which lends the content box to a temporary TTaskBarForm until the show ends. Other
 * tests work on the panel in place with mouse events, hit tests and bounds. The expected sizes
 * rest on one frame, 4 pixels at the left, right and bottom and 23 at the top, so the content is 8
 * narrower and 27 lower than the panel.
 */
#include "controls/SpeedForm.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWindow>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace kalvo;

namespace {

// GoogleTest builds a new fixture for each test, so no window state carries over. As a member, the
// window outlives the panels that tests put on the stack with it as parent.
class SpeedFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The cast relies on the name prefix alone, so no other kind of top-level widget may use it.
    // The visibility check passes over a form that is closed but not yet destroyed.
    TTaskBarForm* FindTempForm(const QString& name)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "TempSpeedFM_" + name && w->isVisible())
                return static_cast<TTaskBarForm*>(w);
        return nullptr;
    }

    // Runs `during` once the modal window of `panel` is up.
    int ShowModalWith(TSpeedForm& panel, std::function<void(TTaskBarForm*)> during)
    {
        // The action has to be queued before ShowModal, because that call does not return until
        // the window is closed. The zero timer then fires inside the modal event loop, where the
        // action can reach the form.
        QTimer::singleShot(0, [&, during] {
            TTaskBarForm* form = nullptr;
            (void)QTest::qWaitFor([&] { return (form = FindTempForm(panel.objectName())) != nullptr; }, 5000);
            if (!form) {
                ADD_FAILURE() << "no temporary form";
                return;
            }
            during(form);
        });
        return panel.ShowModal();
    }

    QWidget window;
};

TEST_F(SpeedFormTest, ModalShowCarriesTheResizeAndKeepsTheContent)
{
    TSpeedForm panel(&window, "fmReadLog");
    panel.SetStyle(TDockStyle::dsIcon);
    panel.BorderStyle = TFormBorderStyle::bsSizeable;
    auto* memo = new QPlainTextEdit(panel.Content());
    (new QVBoxLayout(panel.Content()))->addWidget(memo);
    memo->setPlainText("первая строка\nвторая строка");
    panel.SetCaption("Журнал 12.12.2026");

    int nested = 0;
    const int first = ShowModalWith(panel, [&](TTaskBarForm* form) {
        EXPECT_EQ(form->windowTitle(), "Журнал 12.12.2026");
        // No bounds were set, so this is the default 200 x 150: 200 - 8 = 192 and 150 - 27 = 123.
        EXPECT_EQ(form->size(), QSize(192, 123)) << "the content box's size, 200 x 150 less the frame";
        // Called while the first show is still running, this must return -1 at once; a second
        // modal loop here would keep the action from ever reaching accept().
        nested = panel.ShowModal();
        form->resize(500, 400);
        // The content box follows the form through events, so the test waits for it before
        // closing; otherwise the old size might be carried back.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel.ContentBox->size() == QSize(500, 400); }, 5000));
        memo->appendPlainText("третья строка");
        form->accept();
    });
    EXPECT_EQ(first, mrOk);
    EXPECT_EQ(nested, -1) << "a second show during a show";
    EXPECT_EQ(panel.LastModalResult, mrOk);
    // The frame is added back to the resized content: 500 + 4 + 4 = 508 wide and 400 + 23 + 4 =
    // 427 high.
    EXPECT_EQ(panel.Width(), 508);
    EXPECT_EQ(panel.Height(), 427);
    EXPECT_EQ(panel.size(), QSize(508, 427));
    EXPECT_EQ(panel.ContentBox->geometry(), QRect(4, 23, 500, 400));
    // The content box must be a child of the panel again, or it would go away with the temporary
    // form.
    EXPECT_EQ(panel.ContentBox->parentWidget(), &panel);
    EXPECT_TRUE(panel.TempForm.isNull());
    EXPECT_FALSE(panel.isVisible()) << "dsIcon stays hidden";

    const int second = ShowModalWith(panel, [&](TTaskBarForm* form) {
        // The second show starts from the size the first one left in the content box, not from the
        // default.
        EXPECT_EQ(form->size(), QSize(500, 400));
        form->close(); // the close box
    });
    EXPECT_EQ(second, mrCancel);
    EXPECT_EQ(memo->toPlainText(), "первая строка\nвторая строка\nтретья строка");
}

TEST_F(SpeedFormTest, LogViewerOpensAsAFixedDialogCentredOnTheScreen)
{
    TSpeedForm panel(&window, "fmReadLog");
    panel.SetBounds(84, 160, 397, 369);
    panel.SetStyle(TDockStyle::dsIcon);
    panel.SetCaption("12.12.2026.log");
    const int result = ShowModalWith(panel, [&](TTaskBarForm* form) {
        EXPECT_EQ(form->objectName(), "TempSpeedFM_fmReadLog");
        // 397 - 8 = 389 and 369 - 27 = 342. The border style is left at its default here, which
        // gives a window of fixed size.
        EXPECT_EQ(form->size(), QSize(389, 342));
        EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "a dialog frame does not resize";
        const QRect screen = form->screen()->availableGeometry();
        EXPECT_LE((form->geometry().center() - screen.center()).manhattanLength(), 4) << "centre within rounding";
        form->accept();
    });
    EXPECT_EQ(result, mrOk);
    // The centred window must not write its own position back: the panel keeps the bounds it was
    // given.
    EXPECT_EQ(panel.size(), QSize(397, 369));
    EXPECT_EQ(panel.pos(), QPoint(84, 160));
}

TEST_F(SpeedFormTest, TaskBarEntryOnlyOnRequest)
{
    TTaskBarForm form(&window);
    // The native window must exist before the form is ever shown, since the checks below
    // dereference its handle.
    ASSERT_NE(form.windowHandle(), nullptr);
    EXPECT_EQ(form.windowHandle()->transientParent(), window.windowHandle()) << "a dialog of the main window";
    form.SetShowOnTaskBar(true);
    EXPECT_EQ(form.windowType(), Qt::Window);
    EXPECT_EQ(form.windowHandle()->transientParent(), nullptr) << "a window of its own";
    form.SetShowOnTaskBar(false);
    EXPECT_EQ(form.windowType(), Qt::Dialog);
    EXPECT_EQ(form.windowHandle()->transientParent(), window.windowHandle());
}

TEST_F(SpeedFormTest, CloseQueryCanKeepTheWindowOpen)
{
    TSpeedForm panel(&window, "fmAsk");
    int queries = 0;
    // The first query is refused and the second allowed, so the modal loop survives one close()
    // and ends with the next.
    panel.OnCloseQuery = [&](QWidget*, bool& canClose) { canClose = ++queries > 1; };
    const int result = ShowModalWith(panel, [&](TTaskBarForm* form) {
        form->close();
        EXPECT_TRUE(form->isVisible());
        form->close();
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(queries, 2);
}

TEST_F(SpeedFormTest, ControlDestroyedDuringTheShowEndsItCleanly)
{
    // The panel is on the heap because the action deletes it in the middle of its own ShowModal,
    // which must then return mrCancel without touching the dead object. Nothing may use the
    // pointer after that.
    auto* panel = new TSpeedForm(&window, "fmGone");
    new QLabel("метка", panel->Content());
    const int result = ShowModalWith(*panel, [&](TTaskBarForm*) { delete panel; });
    EXPECT_EQ(result, mrCancel);
}

TEST_F(SpeedFormTest, HitTestFollowsTheBorderTable)
{
    TSpeedForm panel(&window, "fmHit");
    panel.SetBounds(10, 10, 200, 150);
    // The panel is 200 x 150, so a coordinate of 2 lies in the 4-pixel frame, and 198 and 148 lie
    // in its far edges. Where two edges meet, the corner wins. A y of 10 is in the caption and 30
    // is below the 23 pixels at the top.
    const struct {
        QPoint at;
        THitTest hit;
    } cases[] = {
        {{2, 2}, THitTest::htTopLeft},         {{10, 10}, THitTest::htCaption},    {{10, 30}, THitTest::htClient},
        {{2, 30}, THitTest::htLeft},           {{198, 30}, THitTest::htRight},     {{100, 2}, THitTest::htTop},
        {{100, 148}, THitTest::htBottom},      {{2, 148}, THitTest::htBottomLeft}, {{198, 2}, THitTest::htTopRight},
        {{198, 148}, THitTest::htBottomRight},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panel.HitTest(c.at), c.hit) << c.at.x() << "," << c.at.y();
}

TEST_F(SpeedFormTest, WindowStyleKeepsItsMinimumAndMovesByTheCaption)
{
    TSpeedForm panel(&window, "fmMove");
    panel.SetBounds(10, 10, 50, 10);
    // Bounds below the minimum are raised to it, in the widget and in the Width() property alike.
    EXPECT_EQ(panel.size(), QSize(104, 28));
    EXPECT_EQ(panel.Width(), 104);

    panel.SetBounds(10, 10, 200, 150);
    panel.SetVisible(true);
    QTest::mousePress(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    // The event names the left button as held, which makes it a drag. From (50, 10) to (80, 30) is
    // a travel of 30 and 20, taking the panel from (10, 10) to (40, 30).
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 30), panel.mapToGlobal(QPointF(80, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &move);
    QTest::mouseRelease(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(80, 30));
    EXPECT_EQ(panel.pos(), QPoint(40, 30));
    EXPECT_EQ(panel.size(), QSize(200, 150));

    // Dragging the bottom-right corner far inwards stops at the minimum.
    QTest::mousePress(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(198, 148));
    // The global point lies 300 pixels above and left of the panel's own corner, so following it
    // without a limit would give a negative size.
    QMouseEvent shrink(QEvent::MouseMove, QPointF(0, 0), panel.mapToGlobal(QPointF(0, 0)) - QPointF(300, 300),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &shrink);
    EXPECT_EQ(panel.size(), QSize(104, 28));
    // What the frame leaves of the minimum: 104 - 8 = 96 and 28 - 27 = 1, so the content box never
    // becomes empty.
    EXPECT_EQ(panel.ContentBox->size(), QSize(96, 1));
}

TEST_F(SpeedFormTest, ChildrenDroppedOnThePanelGoIntoTheContentBox)
{
    TSpeedForm panel(&window, "fmDrop");
    auto* label = new QLabel("метка", &panel);
    // Qt can announce a child while it is still being constructed, so the move into the content
    // box may wait for a later event; the loop runs once before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(label->parentWidget(), panel.Content());
}

TEST_F(SpeedFormTest, ControlLiesOnItsOwnerWindow)
{
    QWidget* inner = new QWidget(&window);
    inner->setGeometry(100, 50, 300, 300);
    TSpeedForm panel(inner, "fmOwner");
    // The owner is a plain child widget, so the panel is parented to the window around it and
    // takes over the owner's position there.
    EXPECT_EQ(panel.parentWidget(), &window);
    EXPECT_EQ(panel.pos(), QPoint(100, 50));
}

} // namespace

// The input policy belongs to the application object it was installed on: an application made
// after another one (tests make several in one process) gets the rules anew.

#include "support/wheel_at.h"
#include "ui/input_policy.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace taliro;

class InputPolicyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ui::installInputPolicy(); }

    // The wheel rule: over a field without the focus the wheel scrolls the page, not the value.
    void wheelOverAFieldWithoutFocusScrollsThePage()
    {
        QScrollArea page;
        page.setWidgetResizable(true);
        page.resize(320, 240);
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        auto* elsewhere = new QPushButton(QStringLiteral("保存"));
        auto* box = new QComboBox();
        box->addItems({QStringLiteral("待填写"), QStringLiteral("男"), QStringLiteral("女")});
        column->addWidget(elsewhere);
        column->addSpacing(200);
        column->addWidget(box);
        column->addSpacing(800);
        page.setWidget(content);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        elsewhere->setFocus();
        QTRY_VERIFY(elsewhere->hasFocus());
        page.ensureWidgetVisible(box);
        const int scrolled = page.verticalScrollBar()->value();
        QVERIFY(testing::wheelAt(box, -120));
        QCOMPARE(box->currentIndex(), 0);
        QTRY_VERIFY(page.verticalScrollBar()->value() > scrolled);
    }

    // The key rules: Return clicks the focused button.
    void returnClicksTheFocusedButton()
    {
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("发送"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::keyClick(button, Qt::Key_Return);
        QTRY_COMPARE(clicked.size(), 1);
    }
};

int main(int argc, char* argv[])
{
    // Twice, each time in a new application object, as a process that makes a second one does.
    int failed = 0;
    for (int round = 0; round < 2 && failed == 0; ++round) {
        QApplication app(argc, argv);
        InputPolicyTest test;
        failed = QTest::qExec(&test, argc, argv);
    }
    return failed;
}

#include "input_policy_test.moc"

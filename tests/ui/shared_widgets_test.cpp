// The theme's named colours in style sheets, the shared clearLayout, the click rule of the
// shared list views and the wheel rule of form fields.

#include "ui/choice_list_view.h"
#include "ui/layout/clear_layout.h"
#include "ui/theme/theme.h"
#include "ui/wheel_guard.h"

#include "wheel_at.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

using namespace taliro;

class SharedWidgetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sheetNamesColours_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("expected");
        QTest::newRow("base name") << "color:@mutedText;" << "color:#64748B;";
        QTest::newRow("accent is the seed") << "background: @accent; }" << "background: #2563EB; }";
        QTest::newRow("group name") << "border: 1px solid @canvas.accent;" << "border: 1px solid #52DDFF;";
        QTest::newRow("assistant group") << "color:@assistant.icon}" << "color:#5B6474}";
        QTest::newRow("room group") << "background:@room.background;" << "background:#0F172A;";
        QTest::newRow("two in a row") << "@danger;@dangerSoft" << "#DC2626;#FCA5A5";
        QTest::newRow("name at the very end") << "color: @text" << "color: #0F172A";
        QTest::newRow("a dot after a name is not part of it") << "@accent." << "#2563EB.";
        QTest::newRow("same hex, two meanings") << "@canvas.background @canvas.onAccent" << "#071321 #071321";
        QTest::newRow("unknown name stays") << "color:@nothing; border:@canvas.nothing;"
                                            << "color:@nothing; border:@canvas.nothing;";
        QTest::newRow("a lone at sign stays") << "a @ b @" << "a @ b @";
        QTest::newRow("arguments left for arg()") << "color:%1;background:@subtleFill;" << "color:%1;background:#F8FAFC;";
        QTest::newRow("no names") << "QLabel { background: transparent; }" << "QLabel { background: transparent; }";
        QTest::newRow("empty") << "" << "";
    }

    void sheetNamesColours()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, expected);
        QCOMPARE(ui::theme::sheet(sheet), expected);
    }

    // The interface's families are those installed here, in the theme's order, the generic one
    // last; and a font of them gets the face the full list of preferences got, so the interface
    // looks the same.
    void fontFamiliesAreTheInstalledOnes_data()
    {
        QTest::addColumn<int>("weight");
        QTest::newRow("regular") << int(QFont::Normal);
        QTest::newRow("bold") << int(QFont::Bold);
        QTest::newRow("black") << int(QFont::Black);
    }

    void fontFamiliesAreTheInstalledOnes()
    {
        QFETCH(int, weight);
        const QStringList preferred{QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                                    QStringLiteral("WenQuanYi Micro Hei")};
        const QStringList installed = QFontDatabase::families();
        const QStringList families = ui::theme::fontFamilies();
        QCOMPARE(families.last(), QStringLiteral("sans-serif"));
        QStringList expected;
        for (const QString& family : preferred) {
            if (installed.contains(family, Qt::CaseInsensitive))
                expected.append(family);
        }
        QCOMPARE(families.mid(0, families.size() - 1), expected);

        QFont full;
        full.setFamilies(preferred + QStringList{QStringLiteral("sans-serif")});
        full.setPixelSize(30);
        full.setWeight(QFont::Weight(weight));
        QFont resolved = full;
        resolved.setFamilies(families);
        QCOMPARE(QFontInfo(resolved).family(), QFontInfo(full).family());
        QCOMPARE(QFontInfo(resolved).weight(), QFontInfo(full).weight());
        QCOMPARE(QFontMetrics(resolved).horizontalAdvance(QStringLiteral("星河教育科技 Taliro")),
                 QFontMetrics(full).horizontalAdvance(QStringLiteral("星河教育科技 Taliro")));
    }

    void sheetKeepsEachNamedValue()
    {
        // The names stand for the constants, so a page written with either looks the same.
        QCOMPARE(ui::theme::sheet(QStringLiteral("@card")), QLatin1String(ui::theme::kCardBackground));
        QCOMPARE(ui::theme::sheet(QStringLiteral("@canvas.disabledControl")), QLatin1String(ui::theme::canvas::kDisabledControl));
        QCOMPARE(ui::theme::sheet(QStringLiteral("@assistant.tileOutline")), QLatin1String(ui::theme::assistant::kTileOutline));
        QVERIFY(ui::theme::color(ui::theme::canvas::kAccent).isValid());
    }

    void clearLayoutDeletesWidgetsAndNestedLayouts()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        QPointer<QLabel> first = new QLabel(QStringLiteral("a"), &host);
        layout->addWidget(first);
        auto* row = new QHBoxLayout();
        QPointer<QLabel> nested = new QLabel(QStringLiteral("b"), &host);
        row->addWidget(nested);
        layout->addLayout(row);
        layout->addStretch();

        ui::clearLayout(layout);
        QCOMPARE(layout->count(), 0);
        QVERIFY(first.isNull());
        // A widget inside a nested layout goes too (deleting only the nested layout would leave it
        // on the page).
        QVERIFY(nested.isNull());
    }

    void clearLayoutKeepsTheTrailingItems()
    {
        QWidget host;
        auto* layout = new QHBoxLayout(&host);
        QPointer<QLabel> chip = new QLabel(QStringLiteral("chip"), &host);
        layout->addWidget(chip);
        layout->addStretch();

        ui::clearLayout(layout, ui::WidgetDisposal::now, 1);
        QCOMPARE(layout->count(), 1);
        QVERIFY(layout->itemAt(0)->spacerItem() != nullptr);
        QVERIFY(chip.isNull());
    }

    void clearLayoutLaterDeletesOnTheEventLoop()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        QPointer<QLabel> label = new QLabel(QStringLiteral("x"), &host);
        layout->addWidget(label);

        ui::clearLayout(layout, ui::WidgetDisposal::later);
        QCOMPARE(layout->count(), 0);
        QVERIFY(!label.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(label.isNull(), 5000);
    }

    void choiceListChoosesTheClickedRow_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("row");  // -1: below the last row
        QTest::addColumn<int>("chosen");
        QTest::newRow("left on the first row") << int(Qt::LeftButton) << 0 << 0;
        QTest::newRow("left on the last row") << int(Qt::LeftButton) << 2 << 2;
        QTest::newRow("left below the rows") << int(Qt::LeftButton) << -1 << -1;
        QTest::newRow("right on a row") << int(Qt::RightButton) << 1 << -1;
        QTest::newRow("middle on a row") << int(Qt::MiddleButton) << 1 << -1;
    }

    void choiceListChoosesTheClickedRow()
    {
        QFETCH(int, button);
        QFETCH(int, row);
        QFETCH(int, chosen);
        QStringListModel model(QStringList{QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("英语")});
        ui::ChoiceListView view;
        view.setModel(&model);
        view.resize(240, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QRect last = view.visualRect(model.index(2));
        const QPoint at =
            row >= 0 ? view.visualRect(model.index(row)).center() : QPoint(last.center().x(), last.bottom() + 40);
        QVERIFY(view.viewport()->rect().contains(at));
        QSignalSpy spy(&view, &ui::ChoiceListView::rowChosen);
        QTest::mouseClick(view.viewport(), Qt::MouseButton(button), {}, at);
        if (chosen < 0) {
            QCOMPARE(spy.count(), 0);
        } else {
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy.at(0).at(0).toInt(), chosen);
        }
    }

    // A wheel notch over a field without the focus scrolls the page around it and leaves the
    // value; once the user is in the field (clicked, tabbed to), the wheel steps it as Qt does.
    void wheelScrollsThePageOverAFieldWithoutFocus_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("combo box") << QStringLiteral("combo");
        QTest::newRow("editable combo box, over its text") << QStringLiteral("editable combo");
        QTest::newRow("spin box, over its text") << QStringLiteral("spin");
        QTest::newRow("date field") << QStringLiteral("date");
    }

    void wheelScrollsThePageOverAFieldWithoutFocus()
    {
        QFETCH(QString, kind);
        ui::installWheelGuard();
        QScrollArea page;
        page.setWidgetResizable(true);
        page.resize(320, 240);
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        auto* before = new QLineEdit();
        column->addWidget(before);
        column->addSpacing(200);
        QWidget* field = nullptr;
        QWidget* pointed = nullptr;  // where the pointer is
        std::function<QString()> value;
        if (kind.endsWith(QLatin1String("combo"))) {
            auto* box = new QComboBox();
            box->addItems({QStringLiteral("待填写"), QStringLiteral("男"), QStringLiteral("女")});
            box->setEditable(kind.startsWith(QLatin1String("editable")));
            field = pointed = box;
            if (box->lineEdit())
                pointed = box->lineEdit();
            value = [box] { return box->currentText(); };
        } else if (kind == QLatin1String("spin")) {
            auto* box = new QSpinBox();
            box->setRange(0, 10);
            box->setValue(5);
            field = box;
            pointed = box->findChild<QLineEdit*>();
            value = [box] { return box->text(); };
        } else {
            auto* box = new QDateEdit(QDate(2026, 3, 7));
            field = pointed = box;
            value = [box] { return box->text(); };
        }
        column->addWidget(field);
        column->addSpacing(800);
        page.setWidget(content);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        before->setFocus();
        QTRY_VERIFY(before->hasFocus());
        page.ensureWidgetVisible(field);
        QScrollBar* bar = page.verticalScrollBar();
        const int scrolled = bar->value();
        const QString shown = value();
        QVERIFY(pointed && pointed->isVisible());

        // A notch does not focus the field either (Qt would, before anyone sees the notch).
        QCOMPARE(field->focusPolicy(), Qt::StrongFocus);
        QVERIFY(testing::wheelAt(pointed, -120));
        QCOMPARE(value(), shown);
        QVERIFY(bar->value() > scrolled);
        QVERIFY(!field->hasFocus());
        QVERIFY(testing::wheelAt(pointed, 120));
        QCOMPARE(value(), shown);
        QCOMPARE(bar->value(), scrolled);

        field->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(testing::wheelAt(pointed, -120));
        QVERIFY(value() != shown);
        QCOMPARE(bar->value(), scrolled);
    }
};

QTEST_MAIN(SharedWidgetsTest)
#include "shared_widgets_test.moc"

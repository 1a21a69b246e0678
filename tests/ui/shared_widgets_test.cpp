// The theme's named colours in style sheets, the shared clearLayout, the click rule of the
// shared list views, the row models keyed by their record's id and the wheel rule of form
// fields.

#include "ui/choice_list_view.h"
#include "ui/question_dialog.h"
#include "core/models/keyed_row_model.h"
#include "ui/layout/clear_layout.h"
#include "ui/theme/theme.h"
#include "ui/wheel_guard.h"

#include "test_classes.h"
#include "wheel_at.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

using namespace taliro;

namespace {

// The id is the key a record is followed by, the text is what the view shows. Equality takes in
// both, so a kept record with a new text counts as different.
struct TextRow
{
    QString id;
    QString text;
    friend bool operator==(const TextRow&, const TextRow&) = default;
};

// Rows from "id" or "id=text" tokens; a bare id shows its id.
std::vector<TextRow> textRows(const QString& tokens)
{
    std::vector<TextRow> rows;
    // Empty parts are skipped, so an empty string gives an empty list and not one row without an
    // id.
    for (const QString& token : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString id = token.section(QLatin1Char('='), 0, 0);
        // "_" stands for a row without an id: "_=p" becomes an empty id with the text "p". The
        // text is everything after the first equals sign, so it may hold further ones.
        rows.push_back(
            {id == QLatin1String("_") ? QString() : id,
             token.contains(QLatin1Char('=')) ? token.section(QLatin1Char('='), 1) : id});
    }
    return rows;
}

// "<prefix>0 <prefix>1 ..." as tokens.
QStringList numbered(const QString& prefix, int count)
{
    QStringList tokens;
    for (int i = 0; i < count; ++i)
        tokens << prefix + QString::number(i);
    return tokens;
}

// The seed is fixed by the caller, so a data row has the same order on each run and a failure can
// be repeated.
QStringList shuffled(QStringList tokens, unsigned seed)
{
    std::shuffle(tokens.begin(), tokens.end(), std::mt19937(seed));
    return tokens;
}

QStringList reversed(QStringList tokens)
{
    std::reverse(tokens.begin(), tokens.end());
    return tokens;
}

// The first `count` tokens moved to the end, in their order.
QStringList firstToTheEnd(QStringList tokens, int count)
{
    // The count must not exceed the number of tokens, or the middle iterator would lie past the
    // end.
    std::rotate(tokens.begin(), tokens.begin() + count, tokens.end());
    return tokens;
}

// The smallest model on top of KeyedRowModel: it adds the token notation and a display text. The
// using line for setMaxRowMoves lets a test choose the limit between single moves and one layout
// change.
class TextRowModel : public KeyedRowModel<TextRow>
{
public:
    using KeyedRowModel<TextRow>::KeyedRowModel;
    using KeyedRowModel<TextRow>::setMaxRowMoves;
    void setRows(const QString& tokens) { replaceRows(textRows(tokens)); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The row pointer is tested before use, so an index without a row gives an empty value, as
        // does a role other than the display one.
        const TextRow* row = rowAt(index.row());
        return row && role == Qt::DisplayRole ? QVariant(row->text) : QVariant();
    }
};

}  // namespace

// Most tests here come as a pair: the _data method fills a table, and the method of the same name
// runs once for each of its rows, with fresh local objects each time.
class SharedWidgetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sheetNamesColours_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("expected");
        QTest::newRow("base name") << "color:@mutedText;"
                                   << "color:#64748B;";
        QTest::newRow("accent is the seed") << "background: @accent; }"
                                            << "background: #2563EB; }";
        // The group decides the value: "accent" alone is #2563EB, while "canvas.accent" is
        // #52DDFF.
        QTest::newRow("group name") << "border: 1px solid @canvas.accent;"
                                    << "border: 1px solid #52DDFF;";
        QTest::newRow("assistant group") << "color:@assistant.icon}"
                                         << "color:#5B6474}";
        QTest::newRow("room group") << "background:@room.background;"
                                    << "background:#0F172A;";
        // The longest name has to win: "@dangerSoft" is a colour of its own and must not be read
        // as "@danger" followed by the letters "Soft".
        QTest::newRow("two in a row") << "@danger;@dangerSoft"
                                      << "#DC2626;#FCA5A5";
        QTest::newRow("name at the very end") << "color: @text"
                                              << "color: #0F172A";
        // A dot joins a group to a name, so a sentence-like dot with nothing after it must be
        // given back to the text.
        QTest::newRow("a dot after a name is not part of it") << "@accent."
                                                              << "#2563EB.";
        QTest::newRow("same hex, two meanings") << "@canvas.background @canvas.onAccent"
                                                << "#071321 #071321";
        // Unknown names come through unchanged, with or without a group, instead of turning into
        // an empty value.
        QTest::newRow("unknown name stays") << "color:@nothing; border:@canvas.nothing;"
                                            << "color:@nothing; border:@canvas.nothing;";
        QTest::newRow("a lone at sign stays") << "a @ b @"
                                              << "a @ b @";
        // A sheet may be filled in with arg() afterwards, so the place markers have to survive the
        // replacement.
        QTest::newRow("arguments left for arg()") << "color:%1;background:@subtleFill;"
                                                  << "color:%1;background:#F8FAFC;";
        QTest::newRow("no names") << "QLabel { background: transparent; }"
                                  << "QLabel { background: transparent; }";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("type size") << "font-size: @size.body;"
                                   << "font-size: 14px;";
        QTest::newRow("type weight") << "font-weight:@weight.extraBold;"
                                     << "font-weight:800;";
        QTest::newRow("size, weight and colour together")
            << "font-size:@size.caption; font-weight:@weight.bold; color:@text;"
            << "font-size:12px; font-weight:700; color:#0F172A;";
        QTest::newRow("unknown size stays") << "font-size:@size.huge;"
                                            << "font-size:@size.huge;";
        QTest::newRow("a new colour name") << "background:@signInBackdropTop;"
                                           << "background:#EEF3FF;";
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
        const QStringList preferred{QStringLiteral("Microsoft YaHei"),
                                    QStringLiteral("Noto Sans CJK SC"),
                                    QStringLiteral("WenQuanYi Micro Hei")};
        const QStringList installed = QFontDatabase::families();
        const QStringList families = ui::theme::fontFamilies();
        // The generic family closes the list even where none of the preferred ones is installed,
        // so the list is never empty.
        QCOMPARE(families.last(), QStringLiteral("sans-serif"));
        QStringList expected;
        for (const QString& family : preferred) {
            // Compared without regard to case, so a family counts as installed even if the system
            // spells its name with other capitals.
            if (installed.contains(family, Qt::CaseInsensitive))
                expected.append(family);
        }
        // The last entry is cut off before comparing, which leaves the installed families in the
        // order of preference. On a machine with none of them both sides are empty.
        QCOMPARE(families.mid(0, families.size() - 1), expected);

        QFont full;
        full.setFamilies(preferred + QStringList{QStringLiteral("sans-serif")});
        full.setPixelSize(30);
        full.setWeight(QFont::Weight(weight));
        QFont resolved = full;
        resolved.setFamilies(families);
        // QFontInfo tells which face was really matched, not which one was asked for; that is what
        // has to be equal for the two lists.
        QCOMPARE(QFontInfo(resolved).family(), QFontInfo(full).family());
        QCOMPARE(QFontInfo(resolved).weight(), QFontInfo(full).weight());
        // The text mixes Chinese and Latin letters, so a different fallback for either script
        // would be likely to show in the width.
        QCOMPARE(QFontMetrics(resolved).horizontalAdvance(QStringLiteral("星河教育科技 Taliro")),
                 QFontMetrics(full).horizontalAdvance(QStringLiteral("星河教育科技 Taliro")));
    }

    void sheetKeepsEachNamedValue()
    {
        // The names stand for the constants, so a page written with either looks the same.
        QCOMPARE(ui::theme::sheet(QStringLiteral("@card")),
                 QLatin1String(ui::theme::kCardBackground));
        QCOMPARE(ui::theme::sheet(QStringLiteral("@canvas.disabledControl")),
                 QLatin1String(ui::theme::canvas::kDisabledControl));
        QCOMPARE(ui::theme::sheet(QStringLiteral("@assistant.tileOutline")),
                 QLatin1String(ui::theme::assistant::kTileOutline));
        QVERIFY(ui::theme::color(ui::theme::canvas::kAccent).isValid());
    }

    void clearLayoutDeletesWidgetsAndNestedLayouts()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        // A QPointer turns null when its object is deleted, so the test can ask about the label
        // afterwards without touching freed memory.
        QPointer<QLabel> first = new QLabel(QStringLiteral("a"), &host);
        layout->addWidget(first);
        auto* row = new QHBoxLayout();
        // The label's parent is the host, not the nested layout, since layouts do not own widgets.
        // Deleting the row alone would therefore leave it alive.
        QPointer<QLabel> nested = new QLabel(QStringLiteral("b"), &host);
        row->addWidget(nested);
        layout->addLayout(row);
        layout->addStretch();

        // No disposal is named here, and the checks below run without the event loop, so the
        // default has to delete at once.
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

        // The last argument is how many items at the end stay: of the two here the chip goes and
        // the stretch remains.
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

        // The two halves come apart here: the item leaves the layout at once, while the label
        // lives on until the event loop runs. Code that is still inside one of the label's signals
        // depends on that delay.
        ui::clearLayout(layout, ui::WidgetDisposal::later);
        QCOMPARE(layout->count(), 0);
        QVERIFY(!label.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(label.isNull(), 5000);
    }

    void choiceListChoosesTheClickedRow_data()
    {
        QTest::addColumn<int>("button");
        // The row is given as an int so that -1 can ask for a click outside the list; in the next
        // column -1 means that no row may be chosen.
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
        QStringListModel model(
            QStringList{QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("英语")});
        ui::ChoiceListView view;
        view.setModel(&model);
        view.resize(240, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QRect last = view.visualRect(model.index(2));
        // For -1 the point is 40 pixels under the last row, still inside the 400 pixel high view.
        const QPoint at = row >= 0 ? view.visualRect(model.index(row)).center()
                                   : QPoint(last.center().x(), last.bottom() + 40);
        // A point outside the viewport would produce no signal either, and the rows that expect
        // none would pass for the wrong reason.
        QVERIFY(view.viewport()->rect().contains(at));
        QSignalSpy spy(&view, &ui::ChoiceListView::rowChosen);
        // Sent to the viewport, because that is the widget of an item view that receives the
        // mouse; visualRect gives its coordinates too.
        QTest::mouseClick(view.viewport(), Qt::MouseButton(button), {}, at);
        if (chosen < 0) {
            QCOMPARE(spy.count(), 0);
        } else {
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy.at(0).at(0).toInt(), chosen);
        }
    }

    // A new list is taken by key: records that came are inserted where they stand, records that
    // left are removed, records that moved are moved (the fewest moves), and only kept rows that
    // look different are changed. Signals: "+first-last" inserted, "-first-last" removed,
    // "mfrom>destination" moved, "~first-last" changed.
    void keyedRowsFollowTheirRecords_data()
    {
        // The expected signals are listed in the order they must come: removals, moves,
        // insertions, then changes. Row numbers are those valid at the moment of each signal.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("unchanged") << "a b c"
                                   << "a b c" << QStringList{};
        QTest::newRow("insert at front") << "a b c"
                                         << "n a b c" << QStringList{"+0-0"};
        // Insertions run from front to back and use the rows of the new list: x goes to 1, and y
        // to 4 because x is already in place.
        QTest::newRow("insert two apart") << "a b c"
                                          << "a x b c y" << QStringList{"+1-1", "+4-4"};
        QTest::newRow("remove the first") << "a b c"
                                          << "b c" << QStringList{"-0-0"};
        // Removals run from the back: c and d leave as 2-3 first, so a is still row 0 when its
        // turn comes.
        QTest::newRow("remove two runs") << "a b c d e"
                                         << "b e" << QStringList{"-2-3", "-0-0"};
        QTest::newRow("move the last to the front") << "a b c d"
                                                    << "d a b c" << QStringList{"m3>0"};
        // One move is enough, with a, b and c staying put; shifting those three behind d would
        // take three.
        QTest::newRow("move the first to the end") << "a b c d"
                                                   << "b c d a" << QStringList{"m0>4"};
        // A destination is counted before the row is taken out, as Qt does, so the end of four
        // rows is 4. The steps are a b d c, then a d c b, then d c b a; d itself never moves.
        QTest::newRow("reverse") << "a b c d"
                                 << "d c b a" << QStringList{"m2>4", "m1>4", "m0>4"};
        QTest::newRow("change one") << "a b c"
                                    << "a b=乙 c" << QStringList{"~1-1"};
        // Neighbouring changed rows are reported as one range: a alone is 0-0, c and d together
        // are 2-3, and the unchanged b between them splits the two.
        QTest::newRow("change two runs") << "a b c d"
                                         << "a=甲 b c=丙 d=丁" << QStringList{"~0-0", "~2-3"};
        // Traced: c leaves (a b d), b goes to the end (a d b), a goes to the end (d b a), n comes
        // in at 1 (d n b a), and last b shows its new text at row 2.
        QTest::newRow("all at once")
            << "a b c d"
            << "d n b=乙 a" << QStringList{"-2-2", "m1>3", "m0>3", "+1-1", "~2-2"};
        // No key is shared, so nothing is reused: both old rows go in one run, and the three new
        // ones come in one run.
        QTest::newRow("replace everything") << "a b"
                                            << "x y z" << QStringList{"-0-1", "+0-2"};
        QTest::newRow("from empty") << ""
                                    << "a b" << QStringList{"+0-1"};
        QTest::newRow("to empty") << "a b"
                                  << "" << QStringList{"-0-1"};
        // Rows of one id are told apart by their order: the first a stays the first, and the
        // second one moves behind b.
        QTest::newRow("ids listed twice") << "a a b"
                                          << "a b a" << QStringList{"m1>3"};
        // Here the rows have no key at all, yet only the row that is gone may be removed; q and r
        // must not be reported as changed.
        QTest::newRow("no ids: the first removed") << "_=p _=q _=r"
                                                   << "_=q _=r" << QStringList{"-0-0"};
        // A row without an id that changes in place is a change, not a removal with an insertion.
        QTest::newRow("no ids: one changed") << "_=p _=q _=r"
                                             << "_=p _=Q _=r" << QStringList{"~1-1"};
        // Either b or the row of q could move to reach this order with one step; the expected
        // signal fixes it as q going behind b.
        QTest::newRow("rows without id keep their order") << "_=p _=q b"
                                                          << "_=p b _=q" << QStringList{"m1>3"};
    }

    void keyedRowsFollowTheirRecords()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, expected);
        TextRowModel model;
        model.setRows(before);
        // Attached after the first fill, so it watches the refresh under test. It checks the
        // model's signals against its row counts and reports what does not fit as a test failure.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QListView view;
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Every kept record (of an id listed once) is selected, and an index is held on it.
        const std::vector<TextRow> old = textRows(before);
        const std::vector<TextRow> fresh = textRows(after);
        const auto count = [](const std::vector<TextRow>& rows, const QString& id) {
            return std::count_if(rows.begin(), rows.end(),
                                 [&id](const TextRow& row) { return row.id == id; });
        };
        std::map<QString, QPersistentModelIndex> held;
        for (int i = 0; i < int(old.size()); ++i) {
            const QString& id = old[size_t(i)].id;
            // A record is followed only if its id is there and listed once in both lists;
            // otherwise it would be open which row the index should end on.
            if (!id.isEmpty() && count(old, id) == 1 && count(fresh, id) == 1) {
                held[old[size_t(i)].id] = QPersistentModelIndex(model.index(i));
                view.selectionModel()->select(model.index(i), QItemSelectionModel::Select);
            }
        }

        // One shared list for all kinds of signals, because their order among each other is part
        // of what is checked.
        QStringList seen;
        const auto range = [](const char* sign, int first, int last) {
            return QLatin1String(sign) + QString::number(first) + QLatin1Char('-')
                + QString::number(last);
        };
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex&, int first, int last) { seen << range("+", first, last); });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex&, int first, int last) { seen << range("-", first, last); });
        // Of the signal's arguments the first moved row and the destination are kept, which gives
        // the "m3>0" notation of the table.
        connect(&model, &QAbstractItemModel::rowsMoved, this,
                [&](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                    seen << QStringLiteral("m%1>%2").arg(from).arg(to);
                });
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex& first, const QModelIndex& last) {
                    seen << range("~", first.row(), last.row());
                });
        // A reset would also end with the right rows, but it would drop the selection and the held
        // indexes, so it is ruled out by itself.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        model.setRows(after);
        QCOMPARE(seen, expected);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(),
                 int(std::count_if(expected.begin(), expected.end(),
                                   [](const QString& s) { return s.startsWith('+'); })));
        QCOMPARE(removed.count(),
                 int(std::count_if(expected.begin(), expected.end(),
                                   [](const QString& s) { return s.startsWith('-'); })));
        // The signals alone do not prove the outcome; the rows are compared too, by id and text.
        QCOMPARE(model.rowCount(), int(fresh.size()));
        for (int i = 0; i < int(fresh.size()); ++i)
            QCOMPARE(*model.rowAt(i), fresh[size_t(i)]);
        // The held indexes and the selection stayed on their records.
        for (const auto& [id, index] : held) {
            QVERIFY(index.isValid());
            QCOMPARE(model.rowAt(index.row())->id, id);
            QVERIFY(view.selectionModel()->isSelected(index));
        }
        // The sizes must agree as well: a new row that lands between two selected ones, like x
        // between a and b, must not become selected with them.
        QCOMPARE(view.selectionModel()->selectedIndexes().size(), qsizetype(held.size()));
    }

    // A new order that takes more than a few single-row moves (a new sort order, a large list
    // re-read) is taken as one layout change: the rows end as the new list, every persistent
    // index follows its record (told apart by their order among rows of one key) or becomes
    // invalid when its record left, and the view's current row and selection stay on their
    // records. Records that left or came are still removed and inserted as rows.
    void keyedRowsReorderInOneLayoutChange_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("moves");  // rows moved one by one
        QTest::addColumn<int>("layouts");  // layout changes
        const QStringList forty = numbered(QStringLiteral("r"), 40);
        // Taking the first rows to the end needs one move for each of them, so this row sits
        // exactly on the limit. That holds as long as the limit is less than half of the forty
        // rows; beyond it, moving the others would be shorter.
        QTest::newRow("a few moves stay moves")
            << forty << firstToTheEnd(forty, kMaxRowMoves) << kMaxRowMoves << 0;
        // One past the limit, so none of the moves may be made singly: the count drops to 0 and a
        // single layout change takes their place.
        QTest::newRow("one move more is one re-order")
            << forty << firstToTheEnd(forty, kMaxRowMoves + 1) << 0 << 1;
        QTest::newRow("reversal") << forty << reversed(forty) << 0 << 1;
        const QStringList many = numbered(QStringLiteral("r"), 2000);
        QTest::newRow("reversal of 2,000") << many << reversed(many) << 0 << 1;
        QTest::newRow("shuffle of 2,000") << many << shuffled(many, 7) << 0 << 1;
        // The first and last ten stay; only the rows between them are re-ordered.
        const QStringList hundred = numbered(QStringLiteral("r"), 100);
        QStringList ends = hundred;
        // Rows 10 to 89 are turned round, while 0 to 9 and 90 to 99 keep their places.
        std::reverse(ends.begin() + 10, ends.end() - 10);
        QTest::newRow("reversal between ends that stay") << hundred << ends << 0 << 1;
        // Every fifth record leaves, every seventh shows a new text, 40 records come.
        QStringList mixed;
        for (int i = 0; i < 300; ++i) {
            // Records 2, 7, 12 and so on leave, 60 of the 300, so 240 are kept and the list ends
            // with 280 after the new ones.
            if (i % 5 == 2)
                continue;
            // Of the kept ones, r3 and r10 get a new text, for example; r17 would too, but it has
            // already left, since 17 % 5 is 2.
            mixed << (i % 7 == 3 ? QStringLiteral("r%1=改").arg(i) : QStringLiteral("r%1").arg(i));
        }
        mixed << numbered(QStringLiteral("n"), 40);
        QTest::newRow("shuffle with removals, insertions and changes")
            << numbered(QStringLiteral("r"), 300) << shuffled(mixed, 11) << 0 << 1;
        // Ids listed three times, rows without an id, and a few ids listed once; one of each
        // repeated id leaves.
        QStringList repeated;
        // Each id from k0 to k19 appears three times with its own text: k5 carries 5, 25 and 45. A
        // row without an id follows each of them, so with the five single ids the list has 125
        // rows.
        for (int i = 0; i < 60; ++i)
            repeated << QStringLiteral("k%1=%2").arg(i % 20).arg(i)
                     << QStringLiteral("_=x%1").arg(i);
        repeated << numbered(QStringLiteral("u"), 5);
        QStringList fewer = shuffled(repeated, 13);
        for (int k = 0; k < 20; ++k) {
            // The equals sign belongs to the search text: without it, "k1" would also match k10 to
            // k19. Each key is still listed three times here, so the search finds a token to
            // erase.
            const QString key = QStringLiteral("k%1=").arg(k);
            fewer.erase(std::find_if(fewer.begin(), fewer.end(), [&key](const QString& token) {
                return token.startsWith(key);
            }));
        }
        QTest::newRow("ids listed more than once") << repeated << fewer << 0 << 1;
    }

    void keyedRowsReorderInOneLayoutChange()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, moves);
        QFETCH(int, layouts);
        TextRowModel model;
        model.setRows(before.join(' '));
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QListView view;
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A proxy maps its rows through persistent indexes of the model's.
        QSortFilterProxyModel proxy;
        // No sort column is set, so the proxy shows the source's order and has to match the new
        // list row for row.
        proxy.setSourceModel(&model);
        QAbstractItemModelTester proxyTester(
            &proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);

        // Each old row is its id and its number among the rows of that id; the row of the
        // new list that is the same record (none when it left).
        const std::vector<TextRow> old = textRows(before.join(' '));
        const std::vector<TextRow> fresh = textRows(after.join(' '));
        // The post-increment numbers the rows of one id from 0: three rows of k5 become (k5, 0),
        // (k5, 1) and (k5, 2). That pair is a record's identity for the rest of the test.
        const auto occurrences = [](const std::vector<TextRow>& rows) {
            std::map<QString, int> seen;
            std::vector<std::pair<QString, int>> out;
            for (const TextRow& row : rows)
                out.emplace_back(row.id, seen[row.id]++);
            return out;
        };
        std::map<std::pair<QString, int>, int> freshRow;
        const auto freshRecords = occurrences(fresh);
        for (int i = 0; i < int(freshRecords.size()); ++i)
            freshRow[freshRecords[size_t(i)]] = i;
        const auto oldRecords = occurrences(old);
        std::vector<int> expectedRow;
        for (const auto& record : oldRecords) {
            // A record whose pair is not in the new list gets -1. When one of three k5 rows
            // leaves, (k5, 2) is the one without a match, whichever text was taken out.
            const auto found = freshRow.find(record);
            expectedRow.push_back(found == freshRow.end() ? -1 : found->second);
        }
        // An index is held on each old row, including those about to leave, since the test expects
        // something of both.
        std::vector<QPersistentModelIndex> held;
        for (int i = 0; i < model.rowCount(); ++i)
            held.emplace_back(model.index(i));
        // Every third kept record selected; the current row on a kept record in the middle.
        std::vector<int> selected;
        for (int i = 0; i < int(old.size()); i += 3) {
            if (expectedRow[size_t(i)] >= 0) {
                // The row in the new list is stored while the old row is selected, so the two can
                // be compared after the refresh.
                selected.push_back(expectedRow[size_t(i)]);
                view.selectionModel()->select(model.index(i), QItemSelectionModel::Select);
            }
        }
        int current = int(old.size()) / 2;
        // Steps past records that leave. It relies on a kept record in the second half of the
        // list, which each of the data rows has.
        while (expectedRow[size_t(current)] < 0)
            ++current;
        // NoUpdate sets the current row without touching the selection made above.
        view.selectionModel()->setCurrentIndex(model.index(current), QItemSelectionModel::NoUpdate);
        const int currentAfter = expectedRow[size_t(current)];

        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        // Both layout signals are counted, because views and proxies save their state on the first
        // and restore it on the second; one without the other would leave them out of step.
        QSignalSpy aboutToChange(&model, &QAbstractItemModel::layoutAboutToBeChanged);
        QSignalSpy changed(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // The spies must be in place before this call, as the whole refresh happens inside it.
        model.setRows(after.join(' '));
        QCOMPARE(moved.count(), moves);
        QCOMPARE(aboutToChange.count(), layouts);
        QCOMPARE(changed.count(), layouts);
        QCOMPARE(resets.count(), 0);

        QCOMPARE(model.rowCount(), int(fresh.size()));
        QCOMPARE(proxy.rowCount(), int(fresh.size()));
        for (int i = 0; i < int(fresh.size()); ++i) {
            QCOMPARE(*model.rowAt(i), fresh[size_t(i)]);
            // The proxy finds its rows through persistent indexes, so a wrong text here means they
            // were not carried over to the new order.
            QCOMPARE(proxy.index(i, 0).data().toString(), fresh[size_t(i)].text);
        }
        for (int i = 0; i < int(held.size()); ++i) {
            if (expectedRow[size_t(i)] < 0) {
                // An index on a record that left must be invalid, rather than point at whichever
                // row took its place.
                QVERIFY2(!held[size_t(i)].isValid(), qPrintable(old[size_t(i)].id));
            } else {
                QVERIFY2(held[size_t(i)].isValid(), qPrintable(old[size_t(i)].id));
                QCOMPARE(held[size_t(i)].row(), expectedRow[size_t(i)]);
            }
        }
        QCOMPARE(view.selectionModel()->currentIndex().row(), currentAfter);
        // The expected rows were collected in the old order and the view reports its own in no
        // promised order, so both are sorted before they are compared.
        std::sort(selected.begin(), selected.end());
        std::vector<int> selectedAfter;
        for (const QModelIndex& index : view.selectionModel()->selectedIndexes())
            selectedAfter.push_back(index.row());
        std::sort(selectedAfter.begin(), selectedAfter.end());
        QCOMPARE(selectedAfter, selected);
    }

    // The client's question: Return answers yes (the default), Escape and "取消" answer no; it
    // goes away once answered.
    void questionAnswersFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");  // 0: a click on "取消"
        QTest::addColumn<bool>("yes");
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
        QTest::newRow("取消") << 0 << false;
    }

    void questionAnswersFromTheKeyboard()
    {
        QFETCH(int, key);
        QFETCH(bool, yes);
        QWidget page;
        page.resize(600, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The call returns while the dialog is open, so the test can answer it. The QPointer is
        // needed because the dialog deletes itself afterwards.
        QPointer<ui::QuestionDialog> dialog
            = ui::askQuestion(&page, QStringLiteral("test-question"),
                              {.title = QStringLiteral("删除喜报"),
                               .text = QStringLiteral("确认删除“甲”？"),
                               .yesText = QStringLiteral("确认删除")});
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("删除喜报"));
        // The buttons take their object names from the name passed in, with "-no" and "-yes"
        // added; other code can find them that way.
        QCOMPARE(dialog->noButton()->objectName(), QStringLiteral("test-question-no"));
        QCOMPARE(dialog->yesButton()->objectName(), QStringLiteral("test-question-yes"));
        // Return reaches this button because it is the default one, without it having to be
        // clicked or focused first.
        QVERIFY(dialog->yesButton()->isDefault());
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        QSignalSpy rejected(dialog.data(), &QDialog::rejected);
        if (key == 0)
            dialog->noButton()->click();
        else
            QTest::keyClick(dialog, Qt::Key(key));
        // Exactly one of the two signals comes, and once: a second one would mean that the
        // question was answered twice.
        QCOMPARE(accepted.count(), yes ? 1 : 0);
        QCOMPARE(rejected.count(), yes ? 0 : 1);
        QTRY_VERIFY(!dialog);  // deleted once closed
    }

    // Many refreshes of shuffled lists with records coming, leaving, changing and listed twice:
    // the model always ends with the new list, every index held on a kept record stays on it,
    // and the model's signals stay consistent (QAbstractItemModelTester); also when every new
    // order is taken as one layout change.
    void keyedRowsSurviveRandomRefreshes_data()
    {
        QTest::addColumn<int>("maxMoves");
        QTest::newRow("as the model takes them") << kMaxRowMoves;
        // With a limit of 0 no row may be moved singly, so even a small change of order takes the
        // layout path.
        QTest::newRow("every new order at once") << 0;
    }

    void keyedRowsSurviveRandomRefreshes()
    {
        QFETCH(int, maxMoves);
        // The fixed seed gives the same 300 lists on each run, so a failing round can be
        // reproduced.
        QRandomGenerator random(20261217);
        TextRowModel model;
        model.setMaxRowMoves(maxMoves);
        // Attached while the model is empty, so the first fill is checked like the later
        // refreshes.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList current;
        for (int round = 0; round < 300; ++round) {
            QStringList next;
            // From 0 to 23 rows, the upper bound being excluded; empty lists come up among the
            // rounds too.
            const int count = random.bounded(0, 24);
            for (int i = 0; i < count; ++i) {
                // Twenty ids, a to t, for up to 23 rows: repeated ids and ids kept from the round
                // before are both frequent.
                const QString id = QString(QChar(u'a' + random.bounded(0, 20)));
                // About one row in four shows a text with the round's number in it, so a record
                // that is kept also changes its look now and then.
                next << (random.bounded(0, 4) == 0
                             ? id + QStringLiteral("=改") + QString::number(round)
                             : id);
            }
            std::map<QString, QPersistentModelIndex> held;
            for (int i = 0; i < model.rowCount(); ++i) {
                const QString id = model.rowAt(i)->id;
                // Matches the id at the start of a token, followed by an equals sign or the end,
                // so "c" and "c=改5" both count as c. An index is held only if the id was listed
                // once.
                if (current.filter(QRegularExpression(QStringLiteral("^%1(=|$)").arg(id))).size()
                    == 1)
                    held[id] = QPersistentModelIndex(model.index(i));
            }
            model.setRows(next.join(QLatin1Char(' ')));
            // The model tester records a failure without leaving this method, so it is asked for
            // here, where both lists can still be printed.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("round %1: %2 -> %3")
                                     .arg(round)
                                     .arg(current.join(' '), next.join(' '))));
            const std::vector<TextRow> expected = textRows(next.join(QLatin1Char(' ')));
            QCOMPARE(model.rowCount(), int(expected.size()));
            for (int i = 0; i < int(expected.size()); ++i)
                QCOMPARE(*model.rowAt(i), expected[size_t(i)]);
            for (const auto& [id, index] : held) {
                // Three cases: listed once, the index must be on that row; not listed, it must be
                // invalid; listed several times, nothing is asked, as any of them could be the
                // record.
                const auto listed = std::count_if(expected.begin(), expected.end(),
                                                  [&](const TextRow& row) { return row.id == id; });
                if (listed == 1) {
                    QVERIFY(index.isValid());
                    QCOMPARE(model.rowAt(index.row())->id, id);
                } else if (listed == 0) {
                    QVERIFY(!index.isValid());
                }
            }
            // Has to follow the model, since the next round counts the ids in this list to choose
            // which indexes to hold.
            current = next;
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
        // Reads the field's value as text, so that the checks below are the same for each kind of
        // field.
        std::function<QString()> value;
        // True for "combo" and for "editable combo"; the start of the word then decides whether
        // the box can be typed in.
        if (kind.endsWith(QLatin1String("combo"))) {
            auto* box = new QComboBox();
            box->addItems({QStringLiteral("待填写"), QStringLiteral("男"), QStringLiteral("女")});
            box->setEditable(kind.startsWith(QLatin1String("editable")));
            field = pointed = box;
            // An editable box has a line edit lying over it, and that is the widget under the
            // pointer. Without one, lineEdit() is null and the box itself is pointed at.
            if (box->lineEdit())
                pointed = box->lineEdit();
            value = [box] { return box->currentText(); };
        } else if (kind == QLatin1String("spin")) {
            auto* box = new QSpinBox();
            box->setRange(0, 10);
            // In the middle of its range, so a notch in either direction could change it if the
            // wheel got through.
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
        // Together with the space above, this makes the page far taller than its 240 pixels, so
        // there is room to scroll below the field.
        column->addSpacing(800);
        page.setWidget(content);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        // The focus is put somewhere else on purpose: a field that took it when the window opened
        // would be allowed to use the wheel.
        before->setFocus();
        QTRY_VERIFY(before->hasFocus());
        page.ensureWidgetVisible(field);
        QScrollBar* bar = page.verticalScrollBar();
        // Read after the field was scrolled into view, because that step may already have moved
        // the page.
        const int scrolled = bar->value();
        const QString shown = value();
        QVERIFY(pointed && pointed->isVisible());

        // A notch does not focus the field either (Qt would, before anyone sees the notch).
        QCOMPARE(field->focusPolicy(), Qt::StrongFocus);
        // One notch down. The combo box stands on its first entry, so this is the direction in
        // which it could step.
        QVERIFY(testing::wheelAt(pointed, -120));
        QCOMPARE(value(), shown);
        QVERIFY(bar->value() > scrolled);
        QVERIFY(!field->hasFocus());
        QVERIFY(testing::wheelAt(pointed, 120));
        QCOMPARE(value(), shown);
        // The notch back must bring the page to the very place it started from, which also shows
        // that neither notch was cut short at an end.
        QCOMPARE(bar->value(), scrolled);

        // Once focused, the roles are swapped: the value must change and the page must stay where
        // it is.
        field->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(testing::wheelAt(pointed, -120));
        QVERIFY(value() != shown);
        QCOMPARE(bar->value(), scrolled);
    }
};

// Called through the table in the program's main. QApplication is named because the tests create
// widgets, which a plainer application object does not support.
int runSharedWidgetsTest(int argc, char** argv)
{
    return taliro::testing::runAsQTestMain<QApplication, SharedWidgetsTest>(argc, argv);
}

#include "shared_widgets_test.moc"

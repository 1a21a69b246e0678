// The group tools pane and the meeting cards, offscreen, in one run:
//
//   build/bench/chat/group_tools_bench
//
// A workspace of 10,000 people with a group of 2,000 members and 500 pending requests. "feed" is
// the pane reading the selection (members filtered and ordered, split into the two lists, the
// review rows, the note); its baseline sorts the same 2,000 member maps by name alone. "keystroke"
// is one character typed into the member search. "scale" feeds a group of 20,000 members against
// the 2,000 one. "cards" paints 1,000 meeting cards with the ended lookup of 10,000 meeting
// records against 1,000 records (the lookup is built once per document). Medians of several rounds.

#include "bench_stats.h"
#include "core/chat/chat_controller.h"
#include "core/chat/meeting_card_state.h"
#include "core/json/lenient.h"
#include "features/chat/group_tools_pane.h"
#include "features/chat/meeting_chip_painter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace taliro;

namespace {

constexpr int kRounds = 7;
const char* const kRoles[] = {"student", "parent", "teacher", "planner", "advisor", "sales"};

WorkspaceDocument makeDocument(int people, int members, int pending)
{
    JsonObject document;
    JsonArray users;
    for (int i = 0; i < people; ++i)
        users.emplace_back(
            JsonObject{{"id", fromQString(QStringLiteral("u%1").arg(i))},
                       {"name", fromQString(QStringLiteral("成员%1").arg((i * 7919) % people))},
                       {"role", kRoles[i % 6]}});
    JsonArray ids;
    for (int i = 0; i < members; ++i)
        ids.emplace_back(fromQString(QStringLiteral("u%1").arg(i)));
    JsonArray requests;
    for (int i = 0; i < pending; ++i)
        requests.emplace_back(
            JsonObject{{"id", fromQString(QStringLiteral("r%1").arg(i))},
                       {"groupId", "g1"},
                       {"status", "pending"},
                       {"invitedUserId", fromQString(QStringLiteral("u%1").arg(members + i))},
                       {"invitedUserName", "被邀请人"},
                       {"invitedUserRole", "parent"}});
    document["users"] = std::move(users);
    document["serviceGroups"]
        = JsonArray{JsonObject{{"id", "g1"}, {"name", "大群"}, {"memberUserIds", std::move(ids)}}};
    document["groupMemberRequests"] = std::move(requests);
    return std::make_shared<const SectionedDocument>(std::move(document));
}

double millis(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return bench::median(times);
}

struct PaneRig
{
    ChatController chat;
    chat::GroupToolsPane* pane;

    ChatWorkspaceInputs inputs;

    explicit PaneRig(WorkspaceDocument document)
    {
        inputs.user = JsonObject{{"id", "u0"}, {"role", "advisor"}};
        inputs.workspace = std::move(document);
        chat.setInputs(inputs);
        chat.selectGroup(QStringLiteral("g1"));
        pane = new chat::GroupToolsPane(&chat, nullptr, nullptr);
        pane->resize(330, 900);
        pane->show();
    }
    ~PaneRig() { delete pane; }
};

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir profile;
    qputenv("APPDATA", profile.path().toUtf8());
    qputenv("XDG_DATA_HOME", profile.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    PaneRig small(makeDocument(10000, 2000, 500));
    const double feed = millis([&] { small.pane->refresh(); });
    // A refresh of the root: the chat takes a new document (same content) and the pane is fed
    // from it, reading the people again.
    std::vector<double> fresh;
    for (int round = 0; round < kRounds; ++round) {
        small.inputs.workspace = std::make_shared<const SectionedDocument>(*small.inputs.workspace);
        QElapsedTimer timer;
        timer.start();
        small.chat.setInputs(small.inputs);
        small.pane->refresh();
        fresh.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double feedNew = bench::median(fresh);
    const std::vector<JsonObject> people = small.chat.people().copies();
    std::vector<JsonObject> group(people.begin(), people.begin() + 2000);
    const double sortOnly = millis([&] {
        std::vector<JsonObject> copy = group;
        std::sort(copy.begin(), copy.end(), [](const JsonObject& a, const JsonObject& b) {
            return displayName(a) < displayName(b);
        });
    });
    auto* search = small.pane->findChild<QLineEdit*>(QStringLiteral("chat-members-search"));
    int typed = 0;
    const double keystroke = millis(
        [&] { search->setText(typed++ % 2 ? QStringLiteral("成员1") : QStringLiteral("成员")); });
    search->clear();

    PaneRig large(makeDocument(22000, 20000, 500));
    const double feedLarge = millis([&] { large.pane->refresh(); });

    // Cards: the lookup is built once per document, then each card asks it.
    const auto paintCards = [](int records) {
        JsonArray list;
        for (int i = 0; i < records; ++i)
            list.emplace_back(
                JsonObject{{"id", fromQString(QStringLiteral("mr%1").arg(i))},
                           {"status", i % 2 ? "ended" : "active"},
                           {"roomId", 100000 + i},
                           {"meetingEntryId", fromQString(QStringLiteral("me%1").arg(i))}});
        const JsonValue value(std::move(list));
        std::vector<JsonObject> cards;
        for (int i = 0; i < 1000; ++i)
            cards.push_back(
                JsonObject{{"meetingRoomId", 100000 + i * 3},
                           {"meetingEntryId", fromQString(QStringLiteral("me%1").arg(i * 3))}});
        QImage image(480, 80, QImage::Format_ARGB32_Premultiplied);
        return millis([&] {
            const MeetingEndedLookup lookup(value);
            QPainter painter(&image);
            for (const JsonObject& card : cards)
                chat::paintMeetingChip(painter, QRectF(8, 8, 460, chat::kMeetingChipHeight),
                                       textValue(field(card, "meetingRoomId")),
                                       meetingCardState(card, lookup));
        });
    };
    const double cards1k = paintCards(1000);
    const double cards10k = paintCards(10000);

    std::printf("feed pane (2,000 members, 500 requests)  %8.2f ms\n", feed);
    std::printf("sort 2,000 member maps by name            %8.2f ms   ratio %.2fx (target <= 3x)\n",
                sortOnly, feed / sortOnly);
    std::printf("new document: chat inputs + pane feed      %8.2f ms   ratio %.2fx\n", feedNew,
                feedNew / sortOnly);
    std::printf("one keystroke in the member search        %8.2f ms   (target <= 8 ms)\n",
                keystroke);
    std::printf("feed pane (20,000 members)                %8.2f ms   ratio %.2fx of 2,000 (target "
                "<= 16x)\n",
                feedLarge, feedLarge / feed);
    std::printf("paint 1,000 cards, 1,000 records          %8.2f ms\n", cards1k);
    std::printf(
        "paint 1,000 cards, 10,000 records         %8.2f ms   ratio %.2fx (target <= 1.5x)\n",
        cards10k, cards10k / cards1k);
    return 0;
}

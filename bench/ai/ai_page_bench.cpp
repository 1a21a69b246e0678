// The assistant page with a long streamed reply and a long conversation list, offscreen, one run:
//
//   QT_QPA_PLATFORM=offscreen build/bench/ai/ai_page_bench [deltas, default 10000]
//
// - streamed display: a reply of N content deltas (about 100 bytes of Chinese and Latin text
//   each, line breaks inside deltas, a code block every few hundred deltas) read from its bytes
//   by the stream reader and fed through the controller into the page, in 64 batches of one
//   event-loop turn each, until the reply's end is laid out and painted at the end of the list;
// - the same with twice the deltas (per delta the page must cost O(delta), not O(reply));
// - baselines: the stream reader alone on the same bytes and batches, and the page opening the
//   finished conversation at once (the same text in one message), laid out and painted, and
//   that against one layout of its text at the width it is shown (each piece in its font);
// - one more delta on the finished 1 MB reply: through the controller, the next frame's flush,
//   the layout and the painted viewport (median of many);
// - one search keystroke over 2,000 and 20,000 conversations: refiltered, laid out and the
//   list painted (median of a typed and erased query).
// Each streamed or opened figure is the best of a few rounds on a new page.

#include "core/ai/ai_assistant_controller.h"
#include "core/ai/ai_reply_stream_reader.h"
#include "features/ai/ai_markdown_text.h"
#include "features/ai/ai_message_bubble.h"
#include "features/ai/ai_text_piece.h"
#include "features/ai/ai_workspace_page.h"

#include "bench_stats.h"
#include "bench_timing.h"
#include "fake_ai_service.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QVariantAnimation>

#include <cstdio>
#include <memory>

using namespace taliro;
using namespace taliro::ai;
using taliro::testing::FakeAiReplyStream;
using taliro::testing::FakeAiService;

namespace {

constexpr int kBatches = 64;
constexpr int kRounds = 3;

const char* const kPhrases[]
    = {"根据企业知识库整理的要点如下，",     "第二季度的销售额同比增长了百分之十二，",
       "建议先核对合同条款再安排交付。",     "这一段说明接口的调用顺序和返回值，",
       "风险主要集中在供应链和回款周期上，", "下面给出可以直接运行的示例："};
const char* const kLatin[]
    = {"the gateway returns a JSON object; ", "call refresh() after the token expires, ",
       "see section 4 of the runbook. ", "latency p95 stays under 300 ms, "};

// The text of delta `i` of `deltas`: about 100 bytes, a line break inside every fifth, a code
// block opened every 400 deltas and closed 40 deltas later.
QString deltaText(int i)
{
    QString text;
    if (i % 400 == 17)
        text += QStringLiteral("\n```cpp\n");
    const bool inCode = i % 400 >= 17 && i % 400 < 57;
    if (inCode) {
        text += QStringLiteral("auto value_%1 = compute(%1, items.size());\n    check(value_%1);")
                    .arg(i);
    } else {
        text += QString::fromUtf8(kPhrases[i % std::size(kPhrases)]);
        if (i % 5 == 3)
            text += QLatin1Char('\n');
        text += QString::fromLatin1(kLatin[i % std::size(kLatin)]);
    }
    if (i % 400 == 56)
        text += QStringLiteral("\n```\n");
    return text;
}

QByteArray jsonString(const QString& text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += QByteArray("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

struct Reply
{
    QByteArray bytes;  // the event stream, done excluded (the reply is still open at its end)
    QString text;  // the content the deltas add up to
    int deltas = 0;
};

Reply makeReply(int deltas)
{
    Reply reply;
    reply.deltas = deltas;
    reply.bytes = "data: {\"event\":\"route\",\"model\":\"nuvi-pro\",\"reason\":\"长文本\"}\n\n";
    for (int i = 0; i < deltas; ++i) {
        const QString text = deltaText(i);
        reply.text += text;
        reply.bytes += "data: {\"event\":\"content\",\"delta\":" + jsonString(text)
            + ",\"index\":" + QByteArray::number(i) + "}\n\n";
    }
    return reply;
}

std::vector<QByteArrayView> batches(const QByteArray& bytes)
{
    std::vector<QByteArrayView> out;
    const qsizetype step = (bytes.size() + kBatches - 1) / kBatches;
    for (qsizetype from = 0; from < bytes.size(); from += step)
        out.push_back(QByteArrayView(bytes).sliced(from, std::min(step, bytes.size() - from)));
    return out;
}

AiMessage message(QString id, QString role, QString content)
{
    AiMessage m;
    m.id = std::move(id);
    m.role = std::move(role);
    m.content = std::move(content);
    m.createdAt = QDateTime::currentDateTime();
    m.agentId = QStringLiteral("agent-1");
    return m;
}

AiConversation conversation(QString id, QString title, std::vector<AiMessage> messages = {})
{
    AiConversation c;
    c.id = std::move(id);
    c.title = std::move(title);
    c.updatedAt = QDateTime::currentDateTime().addSecs(-600);
    c.agentId = QStringLiteral("agent-1");
    c.messages = std::move(messages);
    return c;
}

// A page over a fake service, connected and showing the first conversation.
struct Page
{
    std::shared_ptr<FakeAiService> service = std::make_shared<FakeAiService>();
    std::unique_ptr<AiWorkspacePage> page;

    explicit Page(std::vector<AiConversation> conversations)
    {
        service->snapshot.agents
            = {AiAgent{"agent-1", "写作助手", "起草周报、会议纪要和通知", "office", {"文档"}}};
        service->snapshot.models = {AiModel{"auto"}};
        service->snapshot.scopes = {"tools"};
        service->snapshot.remainingCredits = 1000;
        service->snapshot.conversations = std::move(conversations);
        if (!service->snapshot.conversations.empty())
            service->conversation = service->snapshot.conversations.front();
        page = std::make_unique<AiWorkspacePage>(nullptr);
        page->resize(1280, 800);
        AiWorkspaceInputs context;
        context.document = std::make_shared<const SectionedDocument>();
        context.aiService
            = [this](WorkspaceDocument) { return std::shared_ptr<AiService>(service); };
        page->setInputs(context);
        page->show();
        QTest::qWait(30);
    }

    AiAssistantController* controller() const { return page->controller(); }
    QScrollArea* messageList() const { return page->findChild<QScrollArea*>("ai-message-list"); }

    AiMarkdownText* textOf(const QString& messageId) const
    {
        auto* bubble = page->findChild<AiMessageBubble*>(QStringLiteral("ai-message-") + messageId);
        return bubble ? bubble->textView() : nullptr;
    }

    // Lays out what changed, jumps to the end of the list (the scroll animation's last step) and
    // paints the list's viewport.
    void paintEnd() const
    {
        // Every posted event, not only layout requests: a widget added to a shown layout is shown
        // by a posted event, and only then laid out and counted in the scroll range.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
        if (auto* animation = page->findChild<QVariantAnimation*>())
            animation->stop();
        QScrollBar* bar = messageList()->verticalScrollBar();
        bar->setValue(bar->maximum());
        messageList()->viewport()->repaint();
    }
};

QString withoutTrailingSpace(QString text)
{
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

bool endsWithShown(AiMarkdownText* text, const QString& tail)
{
    const auto labels = text->pieces();
    return !labels.empty() && withoutTrailingSpace(labels.back()->text()).endsWith(tail);
}

// The last characters of a text as the page shows them (no space or line break at the end).
QString tailOf(const QString& text)
{
    return withoutTrailingSpace(text.right(40)).right(20);
}

struct Streamed
{
    double seconds = 0;
    double oneMoreDelta = 0;  // median seconds; only when asked
};

// One streamed reply on a new page; with `moreDeltas`, that many single deltas after it.
Streamed streamOnce(const Reply& reply, int moreDeltas)
{
    Page p(
        {conversation("c-stream", "长回答", {message("u0", "user", "请整理第二季度的经营分析")})});
    p.controller()->send(QStringLiteral("请写一份完整的分析报告"));
    QTest::qWait(1);
    FakeAiReplyStream* stream = p.service->lastStream();
    if (!stream || !p.controller()->sending()) {
        std::fprintf(stderr, "the reply did not start\n");
        std::exit(1);
    }
    const QString replyId = p.controller()->selected()->messages.back().id;
    const QString tail = tailOf(reply.text);

    AiReplyStreamReader reader;
    std::vector<AiStreamEvent> events;
    const auto start = bench::SteadyClock::now();
    double feeding = 0;
    for (const QByteArrayView batch : batches(reply.bytes)) {
        const auto fed = bench::SteadyClock::now();
        reader.feed(batch, events);
        for (const AiStreamEvent& event : events)
            stream->feed(event);
        events.clear();
        feeding += bench::secondsSince(fed);
        QCoreApplication::processEvents();
    }
    if (qEnvironmentVariableIsSet("AI_PAGE_BENCH_SPLIT"))
        std::fprintf(stderr, "feeding %.1f ms of %.1f ms\n", feeding * 1000,
                     bench::secondsSince(start) * 1000);
    AiMarkdownText* text = p.textOf(replyId);
    while (!text || !endsWithShown(text, tail)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        text = p.textOf(replyId);
    }
    p.paintEnd();
    Streamed result;
    result.seconds = bench::secondsSince(start);
    if (text->text() != reply.text) {
        const QString shown = text->text();
        qsizetype at = 0;
        while (at < shown.size() && at < reply.text.size() && shown[at] == reply.text[at])
            ++at;
        std::fprintf(
            stderr,
            "the streamed text differs from the reply at %lld (%lld against %lld characters)\n",
            static_cast<long long>(at), static_cast<long long>(shown.size()),
            static_cast<long long>(reply.text.size()));
        std::exit(1);
    }

    std::vector<double> steps;
    for (int i = 0; i < moreDeltas; ++i) {
        const QString more = deltaText(reply.deltas + i);
        const auto one = bench::SteadyClock::now();
        stream->feed({AiStreamEventType::content, more, {}});
        text->flush();
        p.paintEnd();
        steps.push_back(bench::secondsSince(one));
        QCoreApplication::processEvents();
    }
    result.oneMoreDelta = bench::median(steps);
    return result;
}

struct Opened
{
    double seconds = 0;
    double oneLayout = 0;  // one layout of the shown text at its width, the opening's baseline
};

// One layout of an opened answer's text at the width it is shown: each piece's text in its own
// font at its own text width, in lines as the view wraps them.
double layoutOnce(AiMarkdownText* view, long long* lines)
{
    const auto start = bench::SteadyClock::now();
    for (AiTextPiece* piece : view->pieces()) {
        QTextLayout layout(piece->text(), piece->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        const int width = piece->contentsRect().width();
        qreal y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        *lines += layout.lineCount();
    }
    return bench::secondsSince(start);
}

Opened openOnce(const Reply& reply)
{
    AiConversation finished = conversation("c-long", "长回答",
                                           {message("u0", "user", "请整理第二季度的经营分析"),
                                            message("a0", "assistant", reply.text)});
    Page p({conversation("c-short", "短会话", {message("u1", "user", "你好")}),
            conversation("c-long", "长回答")});
    p.service->loaded["c-long"] = finished;
    const QString tail = tailOf(reply.text);
    const auto start = bench::SteadyClock::now();
    p.controller()->selectConversation(QStringLiteral("c-long"));
    AiMarkdownText* text = p.textOf(QStringLiteral("a0"));
    while (!text || !endsWithShown(text, tail)) {
        QCoreApplication::processEvents();
        text = p.textOf(QStringLiteral("a0"));
    }
    p.paintEnd();
    Opened result;
    result.seconds = bench::secondsSince(start);
    long long lines = 0;
    result.oneLayout = layoutOnce(text, &lines);
    if (lines == 0) {
        std::fprintf(stderr, "the opened reply has no lines\n");
        std::exit(1);
    }
    return result;
}

long long readerAlone(const Reply& reply)
{
    AiReplyStreamReader reader;
    std::vector<AiStreamEvent> events;
    long long count = 0;
    for (const QByteArrayView batch : batches(reply.bytes)) {
        reader.feed(batch, events);
        count += static_cast<long long>(events.size());
        events.clear();
    }
    return count;
}

// Median seconds of one keystroke of a query typed and erased again over `count` conversations.
double searchKeystroke(int count)
{
    const char* const topics[] = {"季度报告", "会议纪要", "客户回访", "招聘计划",
                                  "合同审阅", "周报总结", "产品需求", "培训安排"};
    std::vector<AiConversation> list;
    list.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        list.push_back(conversation(QStringLiteral("c%1").arg(i),
                                    QStringLiteral("%1 第%2期 %3")
                                        .arg(QString::fromUtf8(topics[i % 8]))
                                        .arg(i)
                                        .arg(i % 97)));
    Page p(std::move(list));
    auto* search = p.page->findChild<QLineEdit*>("ai-conversation-search");
    auto* view = p.page->findChild<QAbstractItemView*>("ai-conversation-list");
    search->setFocus();
    std::vector<double> steps;
    const auto key = [&](auto&& press) {
        const auto start = bench::SteadyClock::now();
        press();
        QCoreApplication::processEvents();
        view->viewport()->repaint();
        steps.push_back(bench::secondsSince(start));
    };
    for (int round = 0; round < 3; ++round) {
        for (const QString& typed :
             {QStringLiteral("报"), QStringLiteral("告"), QStringLiteral(" "), QStringLiteral("第"),
              QStringLiteral("1"), QStringLiteral("2")})
            key([&] { search->insert(typed); });
        for (int i = 0; i < 6; ++i)
            key([&] { QTest::keyClick(search, Qt::Key_Backspace); });
    }
    if (!search->text().isEmpty()) {
        std::fprintf(stderr, "the search was not erased\n");
        std::exit(1);
    }
    return bench::median(steps);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int deltas = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    const Reply reply = makeReply(deltas);
    const Reply twice = makeReply(deltas * 2);

    double streamed = 1e9, streamedTwice = 1e9, opened = 1e9, openedTwice = 1e9, oneLayout = 1e9;
    double oneMore = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Streamed s = streamOnce(reply, round == 0 ? 40 : 0);
        if (round == 0)
            oneMore = s.oneMoreDelta;
        streamed = std::min(streamed, s.seconds);
        streamedTwice = std::min(streamedTwice, streamOnce(twice, 0).seconds);
        const Opened o = openOnce(reply);
        opened = std::min(opened, o.seconds);
        oneLayout = std::min(oneLayout, o.oneLayout);
        openedTwice = std::min(openedTwice, openOnce(twice).seconds);
    }
    std::vector<long long> counts;
    const std::vector<double> read
        = bench::bestSeconds(5, {[&] { return readerAlone(reply); }}, counts);
    if (counts[0] != deltas + 1) {
        std::fprintf(stderr, "the reader gave %lld events\n", counts[0]);
        return 1;
    }
    const double search2k = searchKeystroke(2000);
    const double search20k = searchKeystroke(20000);

    std::printf(
        "%d deltas, %.2f MiB of events (%.2f MiB of text) in %d batches; best of %d rounds\n",
        deltas, reply.bytes.size() / 1048576.0, reply.text.toUtf8().size() / 1048576.0, kBatches,
        kRounds);
    std::printf("  stream reader alone                     %8.2f ms\n", read[0] * 1000);
    std::printf("  one layout of the reply's text          %8.2f ms\n", oneLayout * 1000);
    std::printf(
        "  page opening the finished reply         %8.2f ms   %.2fx one layout (target <= 1.5x)\n",
        opened * 1000, opened / oneLayout);
    std::printf("  streamed display                        %8.2f ms   %.2fx the opening (target <= "
                "1.5x), %.1fx the reader\n",
                streamed * 1000, streamed / opened, streamed / read[0]);
    std::printf("  streamed display, twice the deltas      %8.2f ms   %.2fx the single run (target "
                "<= 2.2x)\n",
                streamedTwice * 1000, streamedTwice / streamed);
    std::printf("  page opening, twice the deltas          %8.2f ms   %.2fx the single run\n",
                openedTwice * 1000, openedTwice / opened);
    std::printf("  one more delta on the reply, painted    %8.2f ms   (target <= 16 ms)\n",
                oneMore * 1000);
    std::printf("  search keystroke, 2,000 conversations   %8.2f ms   (target <= 16 ms)\n",
                search2k * 1000);
    std::printf("  search keystroke, 20,000 conversations  %8.2f ms   %.2fx (target <= 11x)\n",
                search20k * 1000, search20k / search2k);
    return 0;
}

#pragma once

// A click on a row of the chat's conversation list, as the pointer does it: the row is brought
// into view first (nothing moves for a row already in view), then clicked at its centre.

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QTest>

namespace taliro::bench {

inline bool clickConversation(QWidget* chatPage, int row)
{
    auto* list = chatPage
        ? chatPage->findChild<QAbstractItemView*>(QStringLiteral("chat-conversation-list"))
        : nullptr;
    if (!list || !list->model() || list->model()->rowCount() <= row)
        return false;
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QCoreApplication::processEvents();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    return true;
}

}  // namespace taliro::bench

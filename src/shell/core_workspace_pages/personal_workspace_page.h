#pragma once

// The "personal" page: the signed-in user's card and the sign-out button.
//
// Inputs: setInputs(current user, the brand's application name, the root's sign-out).

#include "core/json/json.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace taliro::shell {

class PageFrame;

// "personal"
struct PersonalInputs
{
    JsonObject user;
    QString appName;
    std::function<void()> onLogout;
};

class PersonalWorkspacePage : public QWidget
{
    Q_OBJECT
public:
    explicit PersonalWorkspacePage(QWidget* parent = nullptr);

    void setInputs(const JsonObject& user, const QString& appName, std::function<void()> onLogout);
    void setInputs(const PersonalInputs& inputs)
    {
        setInputs(inputs.user, inputs.appName, inputs.onLogout);
    }

    PageFrame* frame() const { return m_frame; }
    QString avatarText() const;
    QString nameText() const;
    QString detailsText() const;
    QPushButton* logoutButton() const { return m_logout; }

private:
    std::function<void()> m_onLogout;
    PageFrame* m_frame;
    QLabel* m_avatar;
    QLabel* m_name;
    QLabel* m_details;
    QPushButton* m_logout;
};

}  // namespace taliro::shell

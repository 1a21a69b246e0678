#pragma once

// The sign-in page: the brand on the left, the sign-in card on the right. It keeps only the two
// text fields; the root does the sign-in and hands back busy and the error text. The root makes a
// new screen (fresh fields: "admin" and an empty password) each time it comes back.

#include "core/brand/app_brand.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace taliro {

class LoginScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCardWidth = 410;
    static constexpr int kContentMaxWidth = 1120;
    static constexpr int kHeroCardGap = 86;
    // The hero beside the card needs at least this much; on a narrower screen only the card shows.
    static constexpr int kHeroMinWidth = 360;
    static constexpr int kSubmitHeight = 52;

    explicit LoginScreen(const AppBrand& brand, QWidget* parent = nullptr);

    void setBrand(const AppBrand& brand);
    // While busy the button reads "登录中...", is disabled, and nothing is submitted.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // An empty text shows nothing.
    void setErrorText(const QString& text);

    QString accountText() const;
    QString passwordText() const;

signals:
    // The fields exactly as typed.
    void loginRequested(const QString& account, const QString& password);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildBrandRow();
    QWidget* buildHero();
    QWidget* buildCard();
    void submit();

    AppBrand m_brand;
    bool m_busy = false;

    QWidget* m_hero = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_appName = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_poweredText = nullptr;
    QLabel* m_cardHeading = nullptr;
    QLineEdit* m_account = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_remember = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_submit = nullptr;
};

}  // namespace taliro

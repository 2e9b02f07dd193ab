// State of the sign-in screen: the two fields, the remember and show-password flags, the busy
// flag and the error banner's text, the remembered credentials and the sign-in itself.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <memory>

#include "app/services/api_service.h"

namespace vantrel::app {

class LoginScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application root")
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY accountChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool rememberPassword READ rememberPassword WRITE setRememberPassword NOTIFY
                   rememberPasswordChanged)
    Q_PROPERTY(bool showPassword READ showPassword NOTIFY showPasswordChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // What the controls show, derived from the flags above.
    Q_PROPERTY(QString eyeTooltip READ eyeTooltip NOTIFY labelsChanged)
    Q_PROPERTY(QString eyeGlyph READ eyeGlyph NOTIFY showPasswordChanged)
    Q_PROPERTY(QString signInLabel READ signInLabel NOTIFY labelsChanged)
    // The field the keyboard starts in: the password once a remembered account is filled in.
    Q_PROPERTY(bool passwordFieldFirst READ passwordFieldFirst NOTIFY passwordFieldFirstChanged)

  public:
    explicit LoginScreenState(std::unique_ptr<ApiService> api, QObject* parent = nullptr);
    ~LoginScreenState() override;

    QString account() const { return account_; }
    void setAccount(const QString& text);
    QString password() const { return password_; }
    void setPassword(const QString& text);
    bool rememberPassword() const { return rememberPassword_; }
    void setRememberPassword(bool remember);
    bool showPassword() const { return showPassword_; }
    bool busy() const { return busy_; }
    // Said from the last failure in the program's current language; empty without one.
    QString errorMessage() const;
    QString eyeTooltip() const;
    QString eyeGlyph() const;
    QString signInLabel() const;
    bool passwordFieldFirst() const { return passwordFieldFirst_; }

    Q_INVOKABLE void toggleShowPassword();
    Q_INVOKABLE void toggleRememberPassword();
    // The sign-in button's action; ignored while a sign-in is under way.
    Q_INVOKABLE void login();

    // Fills the fields from the remembered values; only the first call does anything. The
    // root calls it once the screen is on show: opening the secret store loads its library
    // and asks the session bus, which the first frame need not wait for.
    void restoreRememberedCredentials();
    // Hands the signed-in client to the main window; null before signedIn.
    std::unique_ptr<ApiService> takeApiService();
    // What the main window should tell the user about the last sign-in; empty when nothing.
    const QString& signInNotice() const { return signInNotice_; }

  signals:
    void accountChanged();
    void passwordChanged();
    void rememberPasswordChanged();
    void showPasswordChanged();
    void busyChanged();
    // The flags behind the labels or the program's language changed.
    void labelsChanged();
    void errorMessageChanged();
    void passwordFieldFirstChanged();
    // The sign-in succeeded and the remembered values are stored; username is what the main
    // window shows.
    void signedIn(const QString& username);
    // A restore or sign-in finished (for tests and the start-up bench).
    void restoreFinished();
    void loginFinished();

  private:
    QCoro::Task<> restoreCredentials();
    enum class Persisted { Stored, PasswordNotRemembered, Failed };

    QCoro::Task<> runLogin();
    QCoro::Task<Persisted> persistCredentials();
    void setBusy(bool busy);
    void setFailure(const QString& failure);

    std::unique_ptr<ApiService> api_;
    QString account_;
    QString password_;
    bool rememberPassword_ = false;
    bool showPassword_ = false;
    bool busy_ = false;
    QString failure_;  // what went wrong, as the service or the store said it
    QString signInNotice_;
    bool loggedIn_ = false;
    bool restoreStarted_ = false;
    bool passwordFieldFirst_ = false;
};

}  // namespace vantrel::app

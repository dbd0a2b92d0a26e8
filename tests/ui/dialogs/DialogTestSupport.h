// Helpers for the dialog tests: controls by id, clicks where a box reacts,
// a private configuration folder, and a catcher for opened links (no browser
// is ever started).
#pragma once

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

template <class T>
T* ControlById(const QWidget* dialog, int id)
{
    return dialog->findChild<T*>(QString::number(id));
}

// A left click on the check mark or radio dot of a box, or the middle of
// any other control.
void ClickControl(QWidget* control);

// Catches every https, http and mailto address the program opens while it
// lives.
class LinkCatcher : public QObject {
    Q_OBJECT

public:
    LinkCatcher();
    ~LinkCatcher() override;

    QStringList opened;

public slots:
    void Open(const QUrl& url);
};

// A fresh configuration folder for each test.
class PrivateSettings : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path IniFile() const;
    std::string IniText() const;

private:
    QTemporaryDir m_folder;
    std::string m_oldConfigHome;
};

// Gives each test its own preference store and an empty remembered password.
#pragma once

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "app/client/preference_store.h"
#include "app/ui/secret_store.h"
#include "app/ui/theme_mode_notifier.h"

namespace vantrel::app::testing {

class PreferenceFixture : public ::testing::Test {
  protected:
    void SetUp() override;

    std::unique_ptr<QSettings> store() const { return openPreferenceStore(); }
    SecretStore::ReadResult readSecret() const;
    bool writeSecret(const QString& text) const;

  private:
    QTemporaryDir settingsDir_;
};

}  // namespace vantrel::app::testing

// The app after a real sign-in to the reference account service, with stand-ins for the engine
// on the VPN channel and the public sites: the main window's controller is the real one.
#pragma once

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "app/client/client_controller.h"
#include "app/ui/app_root.h"
#include "local_web_stub.h"
#include "scripted_engine.h"
#include "support/preference_fixture.h"
#include "support/ui_driver.h"
#include "tests/support/reference_account_service.h"

namespace vantrel::app::testing {

class SignedInFixture : public PreferenceFixture {
  protected:
    // Opens the app, signs in as "alice" and waits for the main window.
    void signIn() {
        ServiceEndpoints endpoints;
        endpoints.accountServiceUrl = service_.baseUrl();
        endpoints.geolocationUrl = web_.url("/v1/ip/geo.json");
        endpoints.latencyUrl = web_.url("/");
        endpoints.healthCheckUrls = {web_.url("/generate_204")};
        ui_ = std::make_unique<UiDriver>(endpoints, engine_.messenger());
        ASSERT_TRUE(ui_->loaded());
        // The restore replaces whatever was typed before it finished.
        QSignalSpy restored(ui_->root()->loginState(), &LoginScreenState::restoreFinished);
        ASSERT_TRUE(waitUntil([&] { return restored.count() > 0; }));
        ui_->type("accountField", "alice");
        ui_->type("passwordField", ReferenceAccountService::kPassword);
        ui_->click("signInButton");
        // Until the page transition has ended, clicks land on the leaving sign-in screen.
        ASSERT_TRUE(waitUntil([&] { return ui_->find("homePage") && !ui_->find("loginScreen"); }))
            << ui_->text("errorBannerText").toStdString() << " home " << !!ui_->find("homePage");
        shell_ = ui_->root()->controller();
    }

    ReferenceAccountService service_;
    tools::LocalWebStub web_;
    tools::ScriptedEngine engine_;
    std::unique_ptr<UiDriver> ui_;
    ClientController* shell_ = nullptr;
};

}  // namespace vantrel::app::testing

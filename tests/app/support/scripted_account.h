// A scripted server that answers as a healthy account service with a complete configuration,
// for controller tests that change one answer at a time.
#pragma once

#include "scripted_http_server.h"

namespace vantrel::app::testing {

inline void respondAsAccountService(ScriptedHttpServer& server) {
    server.respond("/api/login", ScriptedResponse::json(200, R"({"token":"t"})"));
    server.respond("/api/config", ScriptedResponse::json(200, R"({"vless_url":"vless://u@h:1",
                                                       "wireguard":{"mtu":1200}})"));
    server.respond("/api/status", ScriptedResponse::json(200, R"({"is_expired":false})"));
    server.respond("/api/session/register", ScriptedResponse::json(200, "{}"));
    server.respond("/api/session/heartbeat", ScriptedResponse::json(200, "{}"));
    server.respond("/api/session/disconnect", ScriptedResponse::json(200, "{}"));
}

}  // namespace vantrel::app::testing

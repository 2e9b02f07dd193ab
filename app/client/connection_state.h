// Where the connection is and why the last one ended, as one value; the texts the window shows
// for it are derived here and nowhere else.
#pragma once

#include <QString>

namespace vantrel::app {

struct ConnectionState {
    enum class Phase {
        Stopped,     // no tunnel
        Connecting,  // the user's start is under way
        Connected,
        Recovering,  // the health check failed; the automatic redial is under way
        Stopping,    // the user's stop is under way
    };
    // Why the last connection ended; None until one has.
    enum class Ending {
        None,
        UserStop,
        CoreEnded,        // the engine reported the tunnel down
        ChannelUnusable,  // the automatic redial did not bring it back
        Expired,          // the account heartbeat found the account expired
        Forced,           // the administrator forced a disconnect
    };

    Phase phase = Phase::Stopped;
    Ending ending = Ending::None;
    bool recovered = false;  // the current connection was brought back by a redial

    // The tunnel counts as up, also while a stop or a redial is under way.
    bool connected() const {
        return phase == Phase::Connected || phase == Phase::Recovering || phase == Phase::Stopping;
    }
    // A user toggle or an automatic recovery runs; the main button waits for it.
    bool busy() const {
        return phase == Phase::Connecting || phase == Phase::Recovering || phase == Phase::Stopping;
    }

    static ConnectionState stopped(Ending why) { return {Phase::Stopped, why, false}; }

    friend bool operator==(const ConnectionState&, const ConnectionState&) = default;
};

// The home page's service status line.
QString statusText(const ConnectionState& state);
// The home page's secure channel line.
QString channelText(const ConnectionState& state);
// The activity log's line for the end of a connection.
QString endingLogText(ConnectionState::Ending ending);
// Whether an ending is one the user did not ask for, and so is told outside the window.
bool endingChangesProtection(ConnectionState::Ending ending);

}  // namespace vantrel::app

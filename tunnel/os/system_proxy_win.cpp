#include <windows.h>
#include <wininet.h>

#include "tunnel/os/system_proxy.h"

namespace vantrel::tunnel {

bool ResetSystemProxy() {
    INTERNET_PER_CONN_OPTIONW option{};
    option.dwOption = INTERNET_PER_CONN_FLAGS;
    option.Value.dwValue = PROXY_TYPE_DIRECT;

    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof list;
    list.pszConnection = nullptr;  // the default connection
    list.dwOptionCount = 1;
    list.pOptions = &option;

    const bool accepted =
        ::InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list);
    // Tell running programs that the settings changed and make them read them again.
    ::InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    ::InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
    return accepted;
}

}  // namespace vantrel::tunnel

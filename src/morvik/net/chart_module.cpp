// The loadable market-data component: the desktop program loads it at the first download, so that
// the HTTP and TLS libraries are not loaded at start-up.

#include <QtGlobal>

#include "morvik/market_data.h"
#include "morvik/net/chart_client.h"

extern "C" Q_DECL_EXPORT morvik::MarketDataClient* morvik_create_market_data_client() {
    try {
        return new morvik::net::ChartClient(morvik::net::default_chart_client_options());
    } catch (...) {
        return nullptr;  // the program reports the component as missing
    }
}

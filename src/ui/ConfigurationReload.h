// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chromium/SessionControl.h"

namespace zel {

class ClientApp;
class CZELConfiguration;
struct SessionState;

namespace ui {

// A re-read of the INI file (the ReReadINIFile keyword, the JavaReadINIFile page command, the
// copydata record 1030) swaps the configuration as one snapshot: every key is read again with
// its registry overlay, so the values page commands had set in memory (home page, history
// file, access message, the URL list file) go back to the configured ones; the lists are loaded
// again from the files the configuration now names, and a suspension of the URL filter (the
// DisableFilters keyword) ends. UI thread only.
class ConfigurationReload : public SessionControl {
public:
    ConfigurationReload(CZELConfiguration &config, SessionState &session, ClientApp &engine);
    void reReadConfiguration() override;

private:
    CZELConfiguration &m_config;
    SessionState &m_session;
    ClientApp &m_engine;
};

} // namespace ui
} // namespace zel

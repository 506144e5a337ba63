// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ConfigurationReload.h"

#include "chromium/ClientApp.h"
#include "config/Configuration.h"
#include "config/SessionState.h"

namespace zel::ui {

ConfigurationReload::ConfigurationReload(
    CZELConfiguration &config, SessionState &session, ClientApp &engine)
    : m_config(config)
    , m_session(session)
    , m_engine(engine)
{
}

void ConfigurationReload::reReadConfiguration()
{
    m_config.ReadINI();
    // A list a page command swapped in must not outlive the configuration that replaced it.
    m_config.LoadFilterLists();
    m_session.FilterLists = m_config.FilterLists;
    // The captions follow the filter's state.
    m_engine.setUrlFilterSuspended(false);
}

} // namespace zel::ui

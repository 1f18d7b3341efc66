// Carries the page's command calls to the command bodies and their answers
// back: the shell's four commands, the browser-storage commands beside them,
// and the opening of the client's web links with the desktop's handler.
#pragma once

#include "app_state.h"
#include "browser_storage.h"
#include "webframe/app.h"

namespace framelet {

// Fails, naming the command, when a name is registered twice: the shell
// does not start then.
webframe::Result<void> check_commands();

// Returns false for a name that is not one of the shell's commands.
bool handle_command(webframe::Invocation& call, const AppState& state,
                    const BrowserStorage& storage);

}  // namespace framelet

// The shell page's script: it sits between the window and the client frame.
(function () {
  "use strict";
})();

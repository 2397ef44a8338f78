#pragma once
// TQVXSessionComponentManager: the token a session component holds while it is active, and only
// then. The default session takes the engine's own one (TQVXEngineGlobals::SessionComponentManager),
// so the engine can tell at any time whether its default session is up; every other session makes
// one of its own. The token carries nothing: holding it is what counts.

namespace qvx {

class TQVXSessionComponentManager final {};

}  // namespace qvx

// Services of the player whose full bodies live with their own units; the
// minimal forms here keep the game running until those units replace them.
#include "engine/u_xbook.h"
#include "player/main.h"

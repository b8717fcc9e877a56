#pragma once
// MULTILEADER (MLEADER) from its own data, for files that carry no proxy graphics for
// it: the leader lines of each leader with their arrowheads, the landing (dogleg), and
// the content, an MTEXT or a block reference, as the entity's context data places them.
#include <cstdint>
#include <string>
#include <vector>

#include "Entities.h"
#include "Groups.h"

namespace cadctl {
struct Drawing;
}

namespace cadctl::dxf {

// The entities that draw the multileader whose groups are `groups`, in world
// coordinates; blocks and text styles are looked up by handle in `d` (its tables and
// blocks as read so far). Empty when the groups hold no context data.
std::vector<Entity> MultiLeaderEntities(const std::vector<Group>& groups, int codePage, const Drawing& d);

}  // namespace cadctl::dxf

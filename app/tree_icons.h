// The twenty pictures of the object tree, by the index the tree build uses (0 database,
// 1 table, 3 folder, 4 column, 5 primary key ... 19 synonym), drawn at start-up.
#pragma once

#include <QIcon>

namespace mq::app {

constexpr int kTreeIconCount = 20;
QIcon TreeIcon(int index);

}  // namespace mq::app

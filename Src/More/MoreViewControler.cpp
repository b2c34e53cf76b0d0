#include "Src/More/MoreViewControler.h"

MoreViewControler::MoreViewControler() : TabRootScreen("设置和更多") {}


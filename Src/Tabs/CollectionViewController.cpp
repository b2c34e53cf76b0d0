#include "Src/Tabs/CollectionViewController.h"

CollectionViewController::CollectionViewController() : TabRootScreen("收藏") {}


#include "Src/Tabs/CategoryListController.h"

CategoryListController::CategoryListController() : TabRootScreen("分类") {}


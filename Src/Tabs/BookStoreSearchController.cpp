#include "Src/Tabs/BookStoreSearchController.h"

BookStoreSearchController::BookStoreSearchController() : TabRootScreen("搜索") {}


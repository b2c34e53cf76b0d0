#pragma once
// Told by a search results screen after it has popped itself, so the opener
// can let go of it. Main thread only.

class SearchResultControllerDelegate {
 public:
  virtual ~SearchResultControllerDelegate() = default;
  virtual void searchResultControllerDidEnterBackButton() = 0;
};

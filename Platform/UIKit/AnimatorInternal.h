#pragma once
// Between the view setters and the animator (not for use outside the toolkit).
// Main thread only.

#include "Platform/UIKit/View.h"

namespace ui::detail {

// True inside an animation block with animations enabled.
bool animationRecording();
// A setter of view is about to change property (a PresentationState bit):
// inside a block the animator remembers the drawn value as the start;
// outside one, a running animation of that property ends where it is.
void animationWillChange(View& view, unsigned property);
// The view leaves its window: its animations end (finished = false).
void animationViewRemoved(View& view);

}  // namespace ui::detail

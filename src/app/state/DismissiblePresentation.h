#pragma once

// The surfaces that Escape can close.
enum class DismissiblePresentation { modal, leftSidebar, rightPanel };

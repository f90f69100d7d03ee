#pragma once

// What the next rectangle dragged over a PDF page is for: picking a region for the region
// actions, or placing a text box.
enum class RegionToolIntent { inspect, textBox };

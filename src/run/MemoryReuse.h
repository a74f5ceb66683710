#pragma once

namespace zandrel {

// Makes the process keep the memory of a converted picture for the next one instead of
// returning it to the system. A photograph's buffers run to tens of megabytes; handed back
// after every file, each new file pays the system again for every page it touches. Peak
// memory stays that of the largest picture. Call once at start-up, before converting.
void ReuseMemoryAcrossPictures();

}  // namespace zandrel

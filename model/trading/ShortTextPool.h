#pragma once
// The shared copies of the order texts (ShortText.h) as a whole.

// Frees the shared copies when no field holds one, and forgets the texts
// this thread gave lately; false, and nothing freed, while a field still
// holds one. For the end of the program state (main thread, no other thread
// writing texts): a new day starts with the whole bound, and a process that
// starts over keeps nothing of its earlier runs.
bool ReleaseSharedTexts();

// The audio of a WAV file the tool wrote: its data chunk, whatever header comes before it.
export function dataOf(file) {
  for (let at = 12; at + 8 <= file.length;) {
    const id = file.toString("latin1", at, at + 4), size = file.readUInt32LE(at + 4);
    if (id === "data") return file.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  throw new Error("no data chunk");
}

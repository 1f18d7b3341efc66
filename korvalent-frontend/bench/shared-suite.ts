// The shared features' benchmark suite, run on a page (headless Chromium, or
// the test client inside the real shell): linkify of a 100 KB text, and the
// compression of a 12-megapixel photo to the upload limit. Medians of the runs.
import { COMPRESSION_TARGET_BYTES, compressImage } from '../src/media/media';
import { linkPieces } from '../src/shared/linkPieces';

export interface SharedBenchFigures {
  linkifyMs: number;
  linkifyLinks: number;
  photoBytes: number;
  compressMs: number;
  compressedBytes: number;
  runs: number;
}

const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)]!;

/** About 100 KB of chat-like text with an address every few words. */
export function linkifyText(): string {
  const words = ['hello', 'see', 'www.example.org/page.', '(https://en.wikipedia.org/wiki/Foo_(bar))', 'and', 'then,', 'https://a.example/x?y=1&z=2', 'ok!'];
  let text = '';
  for (let i = 0; text.length < 100_000; i += 1) text += words[i % words.length] + (i % 13 === 12 ? '\n' : ' ');
  return text.slice(0, 100_000);
}

// A photo-like 4000 x 3000 JPEG: gradients with noise, so that the encoder
// has real detail to keep (a flat picture compresses to nothing).
async function photo(): Promise<File> {
  const canvas = document.createElement('canvas');
  canvas.width = 4000;
  canvas.height = 3000;
  const ctx = canvas.getContext('2d')!;
  const image = ctx.createImageData(4000, 3000);
  let seed = 12345;
  for (let i = 0; i < image.data.length; i += 4) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const p = i / 4;
    const x = p % 4000;
    const y = (p / 4000) | 0;
    const n = ((seed >>> 24) - 128) / 8;
    image.data[i] = (x / 16 + n / 2) & 255;
    image.data[i + 1] = (y / 12 + n / 3) & 255;
    image.data[i + 2] = ((x + y) / 28 + n) & 255;
    image.data[i + 3] = 255;
  }
  ctx.putImageData(image, 0, 0);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.95));
  return new File([blob!], 'photo.jpg', { type: 'image/jpeg' });
}

export async function runSharedBench(runs = 5): Promise<SharedBenchFigures> {
  const text = linkifyText();
  const linkTimes: number[] = [];
  let links = 0;
  for (let i = 0; i < 20; i += 1) {
    const start = performance.now();
    links = linkPieces(text).filter((p) => p.kind === 'link').length;
    linkTimes.push(performance.now() - start);
  }
  const file = await photo();
  const times: number[] = [];
  let size = 0;
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    const out = await compressImage(file, COMPRESSION_TARGET_BYTES);
    times.push(performance.now() - start);
    size = out.size;
  }
  return { linkifyMs: median(linkTimes), linkifyLinks: links, photoBytes: file.size, compressMs: median(times), compressedBytes: size, runs };
}

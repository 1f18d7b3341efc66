// A local file path as a URL of the web-view layer's file-serving protocol
// "asset"; the host's policy decides whether the page may load it.
export function fileUrl(path: string, protocol = 'asset'): string {
  return `${protocol}://localhost/${encodeURIComponent(path)}`;
}

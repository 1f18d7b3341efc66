// The same bytes are stored under two keys; the table keeps one stream.
export function add(a, b) {
  return a + b;
}
document.getElementById("root").textContent = String(add(2, 3));

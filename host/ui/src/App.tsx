// The page's root component. The screens of the desktop UI are drawn here.
export function App() {
  return null;
}

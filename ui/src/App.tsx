export default function App() {
  return (
    <div className="flex h-screen items-center justify-center">
      <p data-testid="loading">Loading...</p>
    </div>
  );
}
